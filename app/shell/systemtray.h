#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace merovox {

class Shutdown;
class WindowService;

// The tray entry, which stays while the window is hidden: a click shows the window, the context menu
// (which the desktop opens on a right click) offers "Show" and "Exit ". Without a tray on the desktop the
// program goes on without the entry.
class SystemTray : public QObject {
    Q_OBJECT

public:
    SystemTray(WindowService& window, Shutdown& shutdown, QObject* parent = nullptr);

private:
    QMenu m_menu;
    QSystemTrayIcon m_icon;
};

} // namespace merovox
