/*
 * Turns the kinds of a call's events into the state its screen draws, and forms the failure and
 * time texts. apply() stores what an event changes and returns the one thing left for its caller
 * to do; isRinging() and statusLine() only read what it stored. The free functions keep no state,
 * so their results rest on their arguments alone.
 */
#include "callscreenstate.h"

#include <algorithm>

namespace merovox {

using Kind = sipua::CallEvent::Kind;

namespace {

const QString kMuted = QStringLiteral("Muted");
const QString kOnHold = QStringLiteral("On-Hold");
const QString kReconnecting = QStringLiteral("Reconnecting…");

QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

CallScreenState::Effect CallScreenState::apply(Kind kind) {
    // Returns before the kind is stored, so media that arrives during set-up does not end the
    // ringing layout.
    if (kind == Kind::Stream)
        return Effect::AttachStream;
    m_lastEventKind = kind;
    switch (kind) {
    case Kind::Muted:
    case Kind::Unmuted:
        m_audioMuted = kind == Kind::Muted;
        // Reconnecting outranks both flags, which are still updated meanwhile. With mute and hold
        // both set, the newer event's text wins: muting a held call shows "Muted", and unmuting it
        // falls back to "On-Hold".
        m_statusText = m_reconnecting ? kReconnecting : m_audioMuted ? kMuted : m_onHold ? kOnHold : QString();
        return Effect::None;
    case Kind::Hold:
    case Kind::Unhold:
        m_onHold = kind == Kind::Hold;
        m_statusText = m_reconnecting ? kReconnecting : m_onHold ? kOnHold : m_audioMuted ? kMuted : QString();
        return Effect::None;
    case Kind::Accepted:
    case Kind::Confirmed: {
        m_statusText = QString();
        m_connected = true;
        // Accepted and Confirmed can both come for one call; the flag lets only the first of them
        // start the timer.
        const bool start = !m_timerStarted;
        m_timerStarted = true;
        return start ? Effect::StartTimer : Effect::None;
    }
    case Kind::Reconnecting:
    case Kind::Reconnected:
        m_reconnecting = kind == Kind::Reconnecting;
        m_statusText = m_reconnecting ? kReconnecting : m_audioMuted ? kMuted : m_onHold ? kOnHold : QString();
        return Effect::None;
    case Kind::Connecting:
        return m_connected ? Effect::HangUp : Effect::None;
    case Kind::Failed:
    case Kind::Ended:
        return Effect::End;
    default:
        return Effect::None;
    }
}

bool CallScreenState::isRinging() const {
    return m_lastEventKind == Kind::None || m_lastEventKind == Kind::Connecting || m_lastEventKind == Kind::Progress;
}

QString CallScreenState::statusLine(bool incoming, bool nobodyWaiting) const {
    // Tests whether a text was set, not whether it is empty: the empty text of a connected call
    // must not fall back to "Dialing".
    if (m_statusText)
        return *m_statusText;
    if (incoming)
        return nobodyWaiting ? QStringLiteral("Incoming Call") : QString();
    return QStringLiteral("Dialing");
}

QString failureText(const sipua::CallEvent& event, bool incoming, bool doNotDisturb) {
    using sipua::CallCause;
    if (incoming || event.kind != Kind::Failed)
        return {};
    switch (event.cause) {
    case CallCause::Canceled:
        // The member's own hang-up, answered 487 by the far end, or do-not-disturb's.
        return doNotDisturb ? QStringLiteral("Do not Disturb") : QString();
    case CallCause::Busy:
        return QStringLiteral("Busy");
    case CallCause::NotFound:
        return QStringLiteral("Not found");
    case CallCause::NoAnswer:
    case CallCause::RequestTimeout:
        return QStringLiteral("No answer");
    case CallCause::Rejected:
        return QStringLiteral("Declined");
    case CallCause::Unavailable:
        return QStringLiteral("Unavailable");
    default:
        return QStringLiteral("Call failed");
    }
}

QString callDurationText(qint64 seconds) {
    // 3725 s holds 62 whole minutes, of which % 60 leaves 2; without it the minutes would repeat
    // the full hour.
    return twoDigits(seconds / 3600 % 60) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) + QLatin1Char(':') +
           twoDigits(seconds % 60);
}

QString waitingTimeText(qint64 seconds) {
    // The upper bound keeps the minutes to one digit, which the fixed leading zero relies on; 200
    // s is cut to 180 and gives "03:00", a negative value "00:00".
    const qint64 shown = std::clamp<qint64>(seconds, 0, 180);
    return QLatin1Char('0') + QString::number(shown / 60) + QLatin1Char(':') + twoDigits(shown % 60);
}

} // namespace merovox
