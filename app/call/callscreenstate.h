#pragma once

#include <QString>
#include <optional>
#include <sipua/callevent.h>

namespace merovox {

// The call screen's view of its own call, changed only by the call's events: the last kind, mute and hold,
// the status line, and whether the call has been connected.
class CallScreenState {
public:
    // What an event asks of the screen beyond the state it changes.
    enum class Effect { None, AttachStream, StartTimer, HangUp, End };

    Effect apply(sipua::CallEvent::Kind kind);

    sipua::CallEvent::Kind lastEventKind() const { return m_lastEventKind; }
    bool audioMuted() const { return m_audioMuted; }
    bool onHold() const { return m_onHold; }
    // None until an event sets it; "Muted", "On-Hold" or empty after.
    const std::optional<QString>& statusText() const { return m_statusText; }
    bool connected() const { return m_connected; }

    // The ringing layout (answer and decline, or hang-up alone) while nothing but set-up has happened.
    bool isRinging() const;
    // The line under the strip: the status text once an event has set it (so a connected call shows an empty
    // line), else "Incoming Call" (nobody waiting) or an empty line for an incoming call, and "Dialing" for an
    // outgoing one.
    QString statusLine(bool incoming, bool nobodyWaiting) const;
    // "Muted", "On-Hold" and "Reconnecting…" (while the network path is restored; the timer runs on) are
    // drawn in the highlight colour.
    bool statusHighlighted() const { return m_statusText && !m_statusText->isEmpty(); }

private:
    sipua::CallEvent::Kind m_lastEventKind = sipua::CallEvent::None;
    bool m_audioMuted = false;
    bool m_onHold = false;
    bool m_reconnecting = false;
    std::optional<QString> m_statusText;
    bool m_connected = false;
    bool m_timerStarted = false;
};

// What a dialled call's screen says in the status line before it closes when the call failed without the
// member ending it: "Busy", "Not found", "No answer", "Declined", "Unavailable", "Do not Disturb" (refused as
// it started) or "Call failed". Empty when the screen closes at once: an incoming call, a call that ended
// after it was answered, or one the member hung up.
QString failureText(const sipua::CallEvent& event, bool incoming, bool doNotDisturb);

// Hours, minutes and seconds of a call, each modulo 60 and with two digits: 3725 s is "01:02:05".
QString callDurationText(qint64 seconds);
// How long a waiting call's row has been shown: "00:07", "02:30", and "03:00" from three minutes on.
QString waitingTimeText(qint64 seconds);

} // namespace merovox
