#pragma once

#include "phone/notifier.h"

#include <QDBusConnection>

namespace merovox {

// Notifications through the desktop's notification service (org.freedesktop.Notifications on the session
// bus). Every call is asynchronous, so the window never waits for the service. Without a session bus or a
// service, notifications are left out, with one warning for the run.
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

    QDBusConnection m_bus;
    bool m_warned = false;
};

} // namespace merovox
