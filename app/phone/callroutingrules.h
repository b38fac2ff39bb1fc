#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <sipua/callevent.h>

namespace merovox {

// Which screen is on top when a call event arrives.
enum class CallRoute { HomePage, CallScreen, Other };

// A sound of the one ringtone player; starting one ends the other.
enum class CallSound { None, Ringtone, CallWaitingTone, Stop };

// Everything the home shell's call handler looks at for one event, read when the event arrives.
struct CallRoutingInput {
    sipua::CallEvent::Kind kind = sipua::CallEvent::None;
    bool incoming = false;
    // The identifier holds "-quickcall": the call screen answers it on opening, so it does not ring.
    bool quickCall = false;
    sipua::CallCause failureCause = sipua::CallCause::None;
    bool doNotDisturb = false;
    bool callWaiting = true;
    CallRoute route = CallRoute::HomePage;
    int waitingCalls = 0;
    bool callEnded = false;
    // A call the member places from a call screen to consult before a transfer: a dialled call of its own.
    bool consultation = false;
};

// What the handler does for that event. The program carries the steps out in the order of the members:
// the marker, the message bar and a do-not-disturb record come before the hang-up, because the hang-up may
// report the call's failure at once, and that failure is handled by a pass of its own.
struct CallRoutingSteps {
    bool raiseWindow = true;
    bool setMissedCall = false;
    bool showMissedCallBar = false;
    // The history record's status, when one is written (at most one per event).
    std::optional<qint64> record;
    bool hangUp = false;
    CallSound sound = CallSound::None;
    bool openCallScreen = false;
    bool addToWaitingCalls = false;
    bool removeFromWaitingCalls = false;

    friend bool operator==(const CallRoutingSteps&, const CallRoutingSteps&) = default;
};

// The decision for one call event: do-not-disturb refuses, a second call waits behind the one on screen or
// is refused when call waiting is off, a first call rings and opens the call screen, and every call leaves
// one history record (and a call another party took over, one more for that party).
CallRoutingSteps routeCallEvent(const CallRoutingInput& input);

// The waiting list never holds more than this many calls from routing (its own limit is one more).
inline constexpr int kMaxRoutedWaitingCalls = 3;

} // namespace merovox
