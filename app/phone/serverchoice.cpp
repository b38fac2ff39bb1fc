/*
 * Counts server failures and decides from the count whether to try the other server at once or
 * after a pause. serverFailed() drives it, attempt() feeds a start that fails back into it, and
 * registered() starts the timer that wipes the count. Failures and registrations count only in the
 * Following state, so begin() must come first.
 */
#include "serverchoice.h"

#include "core/logcategories.h"


namespace merovox {

ServerChoice::ServerChoice(telephony::Clock& clock, sipua::ReconnectBackoff backoff, StartOn startOn, Stop stop)
    : m_timer(clock)
    , m_settled(clock)
    , m_backoff(std::move(backoff))
    , m_startOn(std::move(startOn))
    , m_stop(std::move(stop)) {}

void ServerChoice::begin(std::optional<QUrl> primary, std::optional<QUrl> failover) {
    m_timer.stop();
    m_primary = std::move(primary);
    m_failover = std::move(failover);
    forgetFailures();
    m_state = State::Following;
}

void ServerChoice::end() {
    m_timer.stop();
    m_settled.stop();
    m_state = State::Idle;
}

void ServerChoice::registered() {
    // A timer already running is left alone, so repeated registrations do not push back the end of
    // the 30 s.
    if (m_state != State::Following || m_failures == 0 || m_settled.isActive())
        return;
    m_settled.start(kSettledMs, [this] { forgetFailures(); });
}

void ServerChoice::forgetFailures() {
    m_settled.stop();
    m_failures = 0;
    m_backoff.reset();
}

void ServerChoice::serverFailed(const QUrl& current) {
    if (m_state != State::Following)
        return;
    const std::optional<QUrl> other = otherThan(current);
    if (!other)
        return;
    // A failure within the 30 s keeps the count going: the first one switches at once, the second
    // already waits out the back-off.
    m_settled.stop();
    ++m_failures;
    if (m_failures == 1) {
        attempt(*other);
        return;
    }
    const qint64 delay = m_backoff.nextDelayMs();
    qCDebug(lcPhone).noquote() << "Trying" << other->toDisplayString() << "in" << delay / 1000 << "s";
    m_stop();
    m_state = State::Waiting;
    m_next = *other;
    m_timer.start(delay, [this] {
        // Following is restored first, because serverFailed() ignores a failed attempt in any
        // other state and the retries would end there.
        m_state = State::Following;
        attempt(m_next);
    });
}

std::optional<QUrl> ServerChoice::waitingFor() const {
    return m_state == State::Waiting ? std::optional(m_next) : std::nullopt;
}

std::optional<QUrl> ServerChoice::otherThan(const QUrl& current) const {
    const bool onPrimary = m_primary && current == *m_primary;
    // With primary A and failover B, A gives B, while B or an unknown URL gives A.
    const std::optional<QUrl>& other = onPrimary ? m_failover : m_primary;
    if (!other || *other == current)
        return std::nullopt;
    return other;
}

void ServerChoice::attempt(const QUrl& server) {
    // A URL the agent cannot start on fails like a server that cannot be reached.
    if (!m_startOn(server))
        serverFailed(server);
}

} // namespace merovox
