#include "callrouter.h"

#include "callcontroller.h"
#include "callername.h"

#include <QTimer>
#include <sipua/call.h>
#include <sipua/useragent.h>

namespace merovox {

CallRouter::CallRouter(sipua::UserAgent& agent, CallController& calls, CallRouterHooks hooks, QObject* parent)
    : QObject(parent)
    , m_calls(calls)
    , m_hooks(std::move(hooks)) {
    connect(&agent, &sipua::UserAgent::callEvent, this, &CallRouter::handle);
    // Pressing Answer silences the ringtone at once.
    connect(&calls, &CallController::answering, this, [this] { m_hooks.sound(CallSound::Stop); });
}

void CallRouter::handle(sipua::Call* call, const sipua::CallEvent& event) {
    CallRoutingInput input;
    input.kind = event.kind;
    input.incoming = call->direction() == sipua::Call::Direction::Incoming;
    input.quickCall = call->id().contains(QLatin1String("-quickcall"));
    input.failureCause = event.cause;
    input.doNotDisturb = m_hooks.doNotDisturb();
    input.callWaiting = m_hooks.callWaiting();
    // A dialled call whose screen is on its way already owns the screen.
    input.route = m_dialledScreen ? CallRoute::CallScreen : m_hooks.route();
    input.waitingCalls = m_calls.count();
    input.callEnded = call->isEnded();
    input.consultation = !input.incoming && m_calls.isPlacingConsultation();
    const CallRoutingSteps steps = routeCallEvent(input);

    if (steps.raiseWindow)
        m_hooks.raiseWindow();
    if (steps.setMissedCall)
        m_hooks.setMissedCall();
    if (steps.showMissedCallBar)
        emit waitingCallRefused(call->remoteDisplayName());
    if (steps.record)
        saveCall(call, *steps.record);
    // A call refused as it starts gets its screen first, so that the screen hears why it ended.
    if (steps.openCallScreen && steps.hangUp)
        emit callScreenRequested(call);
    // The hang-up may report the call's failure at once; that event takes its own pass through handle().
    if (steps.hangUp)
        call->hangup();
    if (steps.sound != CallSound::None)
        m_hooks.sound(steps.sound);
    if (steps.openCallScreen && !steps.hangUp) {
        if (input.incoming)
            emit callScreenRequested(call);
        else
            openDialledScreen(call);
    }
    if (call == m_dialledScreen &&
        (event.kind == sipua::CallEvent::Ended || event.kind == sipua::CallEvent::Failed))
        m_dialledScreen = nullptr;
    if (steps.addToWaitingCalls)
        m_calls.addCallToQueuefromList(WaitingCall::of(call));
    if (steps.removeFromWaitingCalls)
        m_calls.removeCallToQueuefromList(call->id());
}

// A dialled call's screen opens on the next turn of the loop, so that the offer is being made while the
// screen is built; the INVITE leaves once the offer is ready, which may be later. A call that ends before
// then has nothing to show.
void CallRouter::openDialledScreen(sipua::Call* call) {
    m_dialledScreen = call;
    QTimer::singleShot(0, this, [this, call = QPointer<sipua::Call>(call)] {
        if (!call || call != m_dialledScreen)
            return;
        m_dialledScreen = nullptr;
        emit callScreenRequested(call);
    });
}

void CallRouter::saveCall(sipua::Call* call, qint64 status) {
    const std::optional<qint64> member = m_hooks.memberId();
    if (!member)
        return;
    MyCall record;
    record.id = QString::number(*member);
    record.full_name = callerDisplayName(*call);
    record.phone_number = call->remoteIdentity();
    record.call_status = status;
    record.time = currentInstant();
    m_hooks.addCall(record);
}

} // namespace merovox
