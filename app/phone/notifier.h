#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace merovox {

// The desktop's notification service as the program uses it: show a notification with actions, close it,
// and hear which action the user picked. The program serves it over D-Bus; tests serve it themselves.
class Notifier : public QObject {
    Q_OBJECT

public:
    struct Notification {
        QString summary;
        // Plain text (the service may read markup, so the notifier escapes it).
        QString body;
        // Pairs of an action's key and its label; the key "default" is the notification's own click.
        QStringList actions;
        // A category as the freedesktop notification protocol names them, e.g. "call.incoming".
        QString category;
        // Urgent notifications stay until closed; others expire as the service decides.
        bool urgent = false;
    };
    // The service's id of a notification it shows.
    using Shown = std::function<void(quint32 id)>;

    using QObject::QObject;

    // `shown` follows once the service has taken it, unless no service answers.
    virtual void notify(const Notification& notification, Shown shown) = 0;
    virtual void close(quint32 id) = 0;

signals:
    // The user picked an action of a notification (the service then closes it).
    void actionInvoked(quint32 id, const QString& key);
};

} // namespace merovox
