/*
 * Connects the tray icon and its menu to the window service and the shutdown sequence, then shows
 * the icon once everything is wired.
 */
#include "systemtray.h"

#include "shutdown.h"
#include "windowservice.h"

namespace merovox {

SystemTray::SystemTray(WindowService& window, Shutdown& shutdown, QObject* parent)
    : QObject(parent)
    , m_icon(QIcon(QStringLiteral(":/assets/app_icon.ico"))) {
    m_menu.addAction(QStringLiteral("Show"), &window, &WindowService::show);
    m_menu.addAction(QStringLiteral("Exit "), &shutdown, &Shutdown::begin);
    m_icon.setContextMenu(&m_menu);
    m_icon.setToolTip(QString());
    connect(&m_icon, &QSystemTrayIcon::activated, &window,
            [&window](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is the plain click; other reasons, such as Context when the menu opens,
                // leave the window alone.
                if (reason == QSystemTrayIcon::Trigger)
                    window.show();
            });
    m_icon.show();
}

} // namespace merovox
