#include "callroutingrules.h"

#include "core/mycall.h"

namespace merovox {

using Kind = sipua::CallEvent::Kind;

CallRoutingSteps routeCallEvent(const CallRoutingInput& input) {
    CallRoutingSteps steps;
    const Kind kind = input.kind;

    if (input.doNotDisturb) {
        if (kind == Kind::Failed) {
            steps.setMissedCall = true;
            steps.record = MyCall::kDoNotDisturb;
        }
        steps.hangUp = !input.callEnded;
        // A call dialled from the home shell is refused on a screen of its own, which says why it ended.
        steps.openCallScreen =
            kind == Kind::CallInitiation && !input.incoming && input.route == CallRoute::HomePage;
    } else {
        if (input.route == CallRoute::CallScreen && kind == Kind::CallInitiation && input.incoming) {
            if (input.callWaiting) {
                steps.sound = CallSound::CallWaitingTone;
                if (input.waitingCalls >= kMaxRoutedWaitingCalls)
                    steps.setMissedCall = true;
                else
                    steps.addToWaitingCalls = true;
            } else {
                steps.setMissedCall = true;
                steps.showMissedCallBar = true;
                steps.hangUp = !input.callEnded;
            }
        } else if (input.route == CallRoute::HomePage && kind == Kind::CallInitiation) {
            if (input.incoming && !input.quickCall)
                steps.sound = CallSound::Ringtone;
            if (!input.incoming)
                steps.record = MyCall::kOutgoing;
            steps.openCallScreen = true;
        } else if (kind == Kind::CallInitiation && input.consultation) {
            steps.record = MyCall::kOutgoing;
        }
        if (kind == Kind::Ended || kind == Kind::Failed)
            steps.removeFromWaitingCalls = true;
    }

    if (kind == Kind::Accepted || kind == Kind::Failed)
        steps.sound = CallSound::Stop;
    // A call taken over by another party is a conversation with that party, answered by us.
    if ((kind == Kind::Accepted && input.incoming) || kind == Kind::Replaced)
        steps.record = MyCall::kAnswered;
    if (kind == Kind::Failed && input.incoming && !input.doNotDisturb) {
        steps.setMissedCall = true;
        steps.record = input.failureCause == sipua::CallCause::Canceled ? MyCall::kCancelled : MyCall::kIncomingFailed;
    }
    return steps;
}

} // namespace merovox
