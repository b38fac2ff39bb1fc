#pragma once

#include "callroutingrules.h"
#include "core/mycall.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace merovox::sipua {
class Call;
class UserAgent;
} // namespace merovox::sipua

namespace merovox {

class CallController;

// What the call handler reads and acts on outside the agent, so that the program wires the real window,
// player, preferences and history in, and tests wire their own.
struct CallRouterHooks {
    std::function<CallRoute()> route;
    std::function<bool()> doNotDisturb;
    std::function<bool()> callWaiting;
    std::function<void(CallSound)> sound;
    std::function<void()> raiseWindow;
    std::function<void()> setMissedCall;
    // The signed-in member's id; none after sign-out, when nothing is recorded.
    std::function<std::optional<qint64>()> memberId;
    std::function<void(const MyCall&)> addCall;
};

// The home shell's call handler: every call event of the agent goes through routeCallEvent and the steps
// are carried out here, in their order.
class CallRouter : public QObject {
    Q_OBJECT

public:
    CallRouter(sipua::UserAgent& agent, CallController& calls, CallRouterHooks hooks, QObject* parent = nullptr);

    void handle(sipua::Call* call, const sipua::CallEvent& event);

signals:
    // A new call is to be shown on its own call screen (a dialled one on the next turn of the loop).
    void callScreenRequested(sipua::Call* call);
    // A second call was refused because call waiting is off.
    void waitingCallRefused(const QString& displayName);

private:
    void openDialledScreen(sipua::Call* call);
    void saveCall(sipua::Call* call, qint64 status);

    CallController& m_calls;
    CallRouterHooks m_hooks;
    QPointer<sipua::Call> m_dialledScreen;
};

} // namespace merovox
