#pragma once

namespace merovox::sipua {

// Where one INVITE session stands (RFC 3261 sections 13 and 17). An outgoing call goes Idle, Calling (the
// INVITE is out), Proceeding (a provisional answer came) and Established; an incoming one Idle, Ringing,
// Answering (our answer is being made), WaitingForAck and Established. An established call that an INVITE
// with Replaces takes over is Replacing while the answer to it is made (its old dialog still up), then
// WaitingForAck, or Established again in its old dialog should the answer fail. Every call ends Terminated.
enum class CallState {
    Idle,
    Calling,
    Proceeding,
    Ringing,
    Answering,
    WaitingForAck,
    Established,
    Replacing,
    Terminated
};

// Whether a call may go from `from` to `to`; staying in a state is no transition.
bool isAllowedCallTransition(CallState from, CallState to);
const char* callStateName(CallState state);

} // namespace merovox::sipua
