#pragma once

#include "stack.h"
#include "testagent.h"

#include <QString>
#include <memory>
#include <optional>

namespace merovox::testing {

// The two links between the program's host and the PBX's host that the `two-paths` script makes: the test
// runs on the PBX's host (with the stack) and moves its agent to the program's host before making it.
class TwoPaths {
public:
    static constexpr auto kPbxAddress = "10.0.9.1";
    // The program's host's address on path 1 and 2.
    static QString phoneAddress(int path) { return QStringLiteral("10.0.%1.2").arg(path); }
    static QString pbxSideAddress(int path) { return QStringLiteral("10.0.%1.1").arg(path); }

    // Moves the calling thread, and every thread it starts from now on, to the program's host.
    static bool enterPhoneHost(QString* error);
    // The program's host leaves the other path for `path`: the other path's address is removed and the
    // route to the PBX goes over `path` (whose address is put back first, should an earlier move have
    // removed it).
    static bool moveTo(int path, QString* error);
};

// A call from an agent on the program's host to the echo bot on the PBX's host, over path 1, for a test or a
// benchmark of what a change of path does to it.
class TwoPathCall {
public:
    // The stack and the bot on this host, then the agent on the program's host, registered over wss:// to
    // the PBX's address; false with `error` when a part did not come up.
    bool start(QString* error);
    // Calls the echo bot and waits for the agent's tone to come back; null when it did not.
    sipua::Call* call();
    // Moves the program's host to `path` and waits for the call to be restored and the echo heard over the new
    // path: the milliseconds from the move until then, nullopt when it did not come back.
    std::optional<qint64> moveTo(int path, QString* error);

    TestAgent& agent() { return *m_agent; }
    bot::BotProcess& echo() { return *m_echo; }

private:
    Stack m_stack;
    std::unique_ptr<bot::BotProcess> m_echo;
    std::unique_ptr<TestAgent> m_agent;
};

} // namespace merovox::testing
