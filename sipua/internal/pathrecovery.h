#pragma once

#include <sipua/clock.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

namespace merovox::sipua {

class Call;

// Keeps the established calls through a change of network. The path changes (a local address the connection
// used went away, the program sees a new network): the WebSocket is opened again at once and every call gets
// a re-INVITE with an ICE restart from a new transport. The connection breaks alone (closed without a
// closing handshake): it is opened again at once and every call gets a re-INVITE from its current transport,
// which only moves the dialog's route to the new connection, so the media never stops. A call whose media
// path alone stopped (ICE disconnected or failed) gets the ICE restart on the connection it has. A call that
// is not restored within kDeadlineMs of the first trigger fails.
class PathRecovery {
public:
    enum class State {
        Steady,       // nothing to restore
        Reconnecting, // calls wait for the connection to open again
        Restoring,    // the connection is open; re-INVITEs are out or due
    };
    enum class Trigger { PathChanged, ConnectionBroke, MediaPathLost, Connected, AllRestored, Deadline };
    enum class Action {
        None,
        Reconnect, // open the WebSocket again now, whatever its state
        Restore,   // send the re-INVITEs that are due
        GiveUp,    // fail the calls not restored
    };
    struct Step {
        State next;
        Action action;
    };
    static Step step(State state, Trigger trigger);

    static constexpr qint64 kDeadlineMs = 15'000;
    // A re-INVITE the far end refused (491, 5xx) is sent again after this long.
    static constexpr qint64 kRetryMs = 1000;

    struct Hooks {
        std::function<void()> reconnect;
        // The established calls of the run.
        std::function<QList<Call*>()> calls;
    };
    PathRecovery(Clock& clock, Hooks hooks);

    void pathChanged();
    void connectionBroke();
    void mediaPathLost(Call* call);
    void connected();

    State state() const { return m_state; }

private:
    struct Pending {
        QPointer<Call> call;
        bool restartIce = false;
        bool inFlight = false;
    };

    Pending* find(const Call* call);
    void fire(Trigger trigger);
    void mark(Call* call, bool restartIce);
    void restore();
    void retryLater();
    void onRestored(Call* call, bool restored);
    void dropEnded();
    void giveUp();

    Clock& m_clock;
    Hooks m_hooks;
    State m_state = State::Steady;
    QList<Pending> m_pending;
    Timer m_deadline;
    Timer m_retry;
};

} // namespace merovox::sipua
