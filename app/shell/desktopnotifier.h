#pragma once

#include "phone/notifier.h"

#include <QDBusConnection>
#include <optional>

namespace merovox {

// Notifications through the desktop's notification service (org.freedesktop.Notifications on the session
// bus). Every call is asynchronous, so the window never waits for the service. Without a session bus or a
// service, notifications are left out, with one warning for the run. A body is escaped for services that
// read it as markup (they say so among their capabilities), and sent as it is to the others, which show it
// as it stands.
class DesktopNotifier final : public Notifier {
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    void notify(const Notification& notification, Shown shown) override;
    void close(quint32 id) override;

private slots:
    void onActionInvoked(uint id, const QString& key);

private:
    void warnOnce(const QString& reason);

    void askCapabilities();

    QDBusConnection m_bus;
    bool m_warned = false;
    // Whether the service reads a body as markup; until it has answered (it may start after the program),
    // the body is taken for markup: escaped, it cannot be misread.
    std::optional<bool> m_bodyIsMarkup;
    bool m_asking = false;
};

} // namespace merovox
