#pragma once

#include "notifier.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <sipua/callevent.h>

namespace merovox::sipua {
class Call;
class UserAgent;
} // namespace merovox::sipua

namespace merovox {

// What call notifications read and ask for outside the agent.
struct CallNotificationHooks {
    // The window is shown and has the focus: the member sees the call arrive without a notification.
    std::function<bool()> windowAttentive;
    std::function<bool()> doNotDisturb;
    std::function<void()> showWindow;
    // Answers the call on its call screen (its own, or the one it waits behind).
    std::function<void(sipua::Call* call)> answer;
    std::function<void()> showHistory;
};

// Desktop notifications of calls while the member does not look at the window: an incoming call ("Answer",
// "Decline"), closed once the call is answered, declined or given up, and a missed call, which opens the
// call history when clicked. A call the member declines, or one refused by do-not-disturb, is not missed.
class CallNotifications : public QObject {
    Q_OBJECT

public:
    CallNotifications(sipua::UserAgent& agent, Notifier& notifier, CallNotificationHooks hooks,
                      QObject* parent = nullptr);

    void handle(sipua::Call* call, const sipua::CallEvent& event);

private:
    enum class Announcement { Incoming, Missed };
    struct Shown {
        Announcement kind;
        QPointer<sipua::Call> call;
    };
    // An incoming call's notification: its id once the service has shown it (0 before), and whether the
    // call ended before that.
    struct Ringing {
        quint32 id = 0;
        bool over = false;
    };

    void showIncoming(sipua::Call* call);
    void incomingShown(sipua::Call* call, const QString& callId, quint32 id);
    // Closes the call's incoming-call notification; answers whether there was one.
    bool closeIncoming(const QString& callId);
    void showMissed(sipua::Call* call);
    void onAction(quint32 id, const QString& key);

    Notifier& m_notifier;
    CallNotificationHooks m_hooks;
    QHash<QString, Ringing> m_ringing;
    QHash<quint32, Shown> m_shown;
};

// The notification's text: the caller's name on the first line and the number on the second, or the
// number alone.
QString callerText(const QString& displayName, const QString& number);

} // namespace merovox
