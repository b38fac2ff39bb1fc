#pragma once

#include <QUrl>
#include <functional>
#include <optional>
#include <sipua/backoff.h>
#include <telephony/clock.h>

namespace merovox {

// Which of the member's two PBXs the agent is on, and when it tries the other one.
//
// A server that cannot be reached, or whose open connection breaks with an error, sends the agent to the
// other server: at once for the first failure after a fresh start or a lasting registration, after the
// back-off (2 to 30 s, growing) for every further failure. So two servers that are both down, or a server
// that accepts (even registers) and then drops, are tried in turn with pauses between, never in a tight
// loop. A registration that has held for kSettledMs ends the run of failures. With a single server nothing
// is switched: the agent's own reconnection keeps trying it.
class ServerChoice {
public:
    // Starts the agent on the URL (stopping its previous run); false when it cannot be started there.
    using StartOn = std::function<bool(const QUrl&)>;
    using Stop = std::function<void()>;

    ServerChoice(telephony::Clock& clock, sipua::ReconnectBackoff backoff, StartOn startOn, Stop stop);

    // A fresh start on the member's servers (sign-in, home shell, network back): no failures counted, nothing
    // pending.
    void begin(std::optional<QUrl> primary, std::optional<QUrl> failover);
    // The agent stops for good (sign-out): nothing pending.
    void end();

    // The server the agent is on cannot be opened, or its connection broke with an error.
    void serverFailed(const QUrl& current);
    void registered();

    // The server the next attempt goes to, while the agent waits out the back-off.
    std::optional<QUrl> waitingFor() const;

    static constexpr qint64 kSettledMs = 30'000;

private:
    enum class State {
        Idle,      // not begun, or ended
        Following, // the agent is on a server, or retrying it by itself
        Waiting,   // the agent is stopped until the timer starts it on m_next
    };

    std::optional<QUrl> otherThan(const QUrl& current) const;
    void attempt(const QUrl& server);

    void forgetFailures();

    telephony::Timer m_timer;
    telephony::Timer m_settled;
    sipua::ReconnectBackoff m_backoff;
    StartOn m_startOn;
    Stop m_stop;
    State m_state = State::Idle;
    std::optional<QUrl> m_primary;
    std::optional<QUrl> m_failover;
    QUrl m_next;
    int m_failures = 0;
};

} // namespace merovox
