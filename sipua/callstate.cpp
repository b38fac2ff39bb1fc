// The call's state machine: the transitions it allows, and the one place that changes the state.
#include "callstate.h"

#include "call.h"
#include "internal/logging.h"

#include <algorithm>
#include <array>

namespace merovox::sipua {

namespace {

struct Transition {
    CallState from;
    CallState to;
};

using enum CallState;

constexpr std::array kTransitions = {
    // Outgoing. A challenge (401, 407) sends the INVITE again, even after a provisional answer; a 2xx may
    // come without one.
    Transition{Idle, Calling},
    Transition{Calling, Proceeding},
    Transition{Proceeding, Calling},
    Transition{Calling, Established},
    Transition{Proceeding, Established},
    // Incoming: ringing as soon as the INVITE is taken, then our answer, its 2xx and the ACK.
    Transition{Idle, Ringing},
    Transition{Ringing, Answering},
    Transition{Answering, WaitingForAck},
    Transition{WaitingForAck, Established},
    // Taken over by an INVITE with Replaces: answered, or back in the old dialog.
    Transition{Established, Replacing},
    Transition{Replacing, WaitingForAck},
    Transition{Replacing, Established},
};

} // namespace

bool isAllowedCallTransition(CallState from, CallState to) {
    // Any live call may end, for reasons its state decides.
    if (to == Terminated)
        return from != Terminated;
    return std::any_of(kTransitions.begin(), kTransitions.end(),
                       [from, to](const Transition& t) { return t.from == from && t.to == to; });
}

const char* callStateName(CallState state) {
    switch (state) {
    case Idle:
        return "Idle";
    case Calling:
        return "Calling";
    case Proceeding:
        return "Proceeding";
    case Ringing:
        return "Ringing";
    case Answering:
        return "Answering";
    case WaitingForAck:
        return "WaitingForAck";
    case Established:
        return "Established";
    case Replacing:
        return "Replacing";
    case Terminated:
        return "Terminated";
    }
    return "?";
}

void Call::setState(State next) {
    if (next == m_state)
        return;
    if (!isAllowedCallTransition(m_state, next)) {
        qCWarning(lcSipua).noquote() << "call" << m_id << "cannot go from" << callStateName(m_state) << "to"
                                     << callStateName(next);
        Q_ASSERT_X(false, "Call::setState", "a transition the call's state machine does not allow");
        return;
    }
    qCDebug(lcSipua).noquote() << "call" << m_id << callStateName(m_state) << "->" << callStateName(next);
    m_state = next;
}

} // namespace merovox::sipua
