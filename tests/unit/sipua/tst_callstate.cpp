/*
 * Checks the call state machine from two sides: by running whole calls against a scripted peer and
 * by querying the transition table directly. In the scripted test, each data row pairs a string of
 * steps with the states the call should pass through; the steps drive the harness, a recorder
 * collects the log, and the transitions parsed from it are compared with the expected path. The
 * remaining tests need no call and ask isAllowedCallTransition about single pairs.
 */
#include "callharness.h"
#include "logrecorder.h"

#include <QRegularExpression>
#include <sipua/callstate.h>

using namespace merovox::sipua;
using merovox::sipua::testing::FakeMediaFactory;

namespace {

// The transitions the calls logged, as "From>To".
QStringList transitions(const LogRecorder& log) {
    // Anchored at both ends, so only a line that is exactly one transition matches: "call 7 Idle
    // -> Calling" gives "Idle>Calling". Other lines are dropped silently, which means a change to
    // the wording of the log message leaves the list empty and fails the scripted rows.
    static const QRegularExpression kTransition(QStringLiteral("^call \\S+ (\\w+) -> (\\w+)$"));
    QStringList result;
    for (const QString& line : log.lines())
        if (const auto match = kTransition.match(line); match.hasMatch())
            result.append(match.captured(1) + '>' + match.captured(2));
    return result;
}

// Turns a list of states into the form transitions() returns by joining each state to the one
// before it. Idle, Calling, Established becomes "Idle>Calling", "Calling>Established"; a list of
// one state, or none, gives an empty result.
QStringList path(std::initializer_list<const char*> states) {
    QStringList result;
    const char* previous = nullptr;
    for (const char* state : states) {
        if (previous)
            result.append(QLatin1String(previous) + '>' + QLatin1String(state));
        previous = state;
    }
    return result;
}

const QByteArray kChallenge = "Digest realm=\"demo.merovox.test\", nonce=\"n\"";

} // namespace

// Lets CallState be stored in a QVariant, which the test data columns and QFETCH rely on. The
// macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(CallState)

class CallStateTest : public QObject {
    Q_OBJECT
private slots:
    // Real calls driven through their main paths go only the ways the table allows, in this order.
    void callsFollowTheirPaths_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("outgoing, ringing, answered, hung up")
            << QByteArray("out 180 200 hangup")
            << path({"Idle", "Calling", "Proceeding", "Established", "Terminated"});
        QTest::newRow("outgoing answered at once")
            << QByteArray("out 200") << path({"Idle", "Calling", "Established"});
        // The 407 makes the agent send a second INVITE, which takes the call from Proceeding back
        // to Calling. The later 180 and 200 answer that new INVITE, so Proceeding appears twice.
        QTest::newRow("outgoing challenged after ringing")
            << QByteArray("out 180 407 180 200")
            << path({"Idle", "Calling", "Proceeding", "Calling", "Proceeding", "Established"});
        QTest::newRow("outgoing busy")
            << QByteArray("out 180 486") << path({"Idle", "Calling", "Proceeding", "Terminated"});
        // A single step, since scripts are split at spaces; the peer sends nothing here.
        QTest::newRow("hung up before the INVITE leaves")
            << QByteArray("out-hangup") << path({"Idle", "Terminated"});
        QTest::newRow("incoming, answered, acknowledged, ended by the far end")
            << QByteArray("in answer ack bye")
            << path({"Idle", "Ringing", "Answering", "WaitingForAck", "Established", "Terminated"});
        QTest::newRow("incoming, rejected")
            << QByteArray("in hangup") << path({"Idle", "Ringing", "Terminated"});
    }

    // Plays the script one step at a time. Steps share call and invite, so their order matters:
    // replies need an INVITE from "out", and "answer" or "hangup" needs a call from "out" or "in".
    void callsFollowTheirPaths() {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, expected);
        CallHarness h;
        QVERIFY(h.startRegistered());
        // Has to exist before the first step, or the transition out of Idle would be missed.
        LogRecorder log("merovox.sipua");
        Call* call = nullptr;
        std::optional<SipMessage> invite;
        for (const QByteArray& step : script.split(' ')) {
            if (step == "out") {
                call = h.agent.call(QStringLiteral("202"), std::make_shared<testing::FakeStream>());
                invite = h.next("INVITE");
                QVERIFY(invite);
            } else if (step == "out-hangup") {
                // Connected before call() so that the hangup runs from within the CallInitiation
                // event. This step sets neither call nor invite, so no step that uses them may
                // follow it.
                QObject::connect(&h.agent, &UserAgent::callEvent, [](Call* placed, const CallEvent& event) {
                    if (event.kind == CallEvent::CallInitiation)
                        placed->hangup();
                });
                QVERIFY(h.agent.call(QStringLiteral("202"), std::make_shared<testing::FakeStream>()));
            } else if (step == "407") {
                h.peer().sendMessage(testing::answer(*invite, 407, {{"Proxy-Authenticate", kChallenge}}));
                // Replaces the challenged INVITE, because later replies are built from this
                // variable and must match the repeated request.
                invite = h.next("INVITE");
                QVERIFY(invite);
            } else if (step == "200") {
                h.peer().sendMessage(
                    CallHarness::reply(*invite, 200, FakeMediaFactory::sdp(MediaDirection::SendRecv)));
            } else if (step == "180" || step == "486") {
                h.peer().sendMessage(CallHarness::reply(*invite, step.toInt()));
            } else if (step == "in") {
                call = h.incoming("ringing");
                QVERIFY(call);
            } else if (step == "answer") {
                QVERIFY(call->answer(std::make_shared<testing::FakeStream>()));
                // Passes over other responses until the 200 arrives. If none comes, the optional
                // ends up empty and the check below fails the row.
                std::optional<SipMessage> response = h.nextResponse();
                while (response && response->statusCode() != 200)
                    response = h.nextResponse();
                QVERIFY(response);
                // Kept in the harness before the "ack" and "bye" steps build their requests within
                // this dialog.
                h.ourTag = response->toTag();
            } else if (step == "ack") {
                h.peer().sendMessage(h.peerRequest("ACK", 1));
            } else if (step == "bye") {
                h.peer().sendMessage(h.peerRequest("BYE"));
            } else if (step == "hangup") {
                QVERIFY(call->hangup());
            } else {
                // A mistyped step fails the row instead of being skipped.
                QFAIL(step.constData());
            }
        }
        // Compares the whole list, so an extra, missing or reordered transition fails as well as a
        // wrong one.
        QCOMPARE(transitions(log), expected);
    }

    // Pairs no call may take: back to an earlier step of its side, across to the other side's, past a step
    // that has to come first, or out of Terminated.
    void refusesTransitionsOutsideTheTable_data() {
        QTest::addColumn<CallState>("from");
        QTest::addColumn<CallState>("to");
        QTest::newRow("answered without the answer being made")
            << CallState::Ringing << CallState::Established;
        QTest::newRow("established without the ACK") << CallState::Answering << CallState::Established;
        QTest::newRow("established before the INVITE left") << CallState::Idle << CallState::Established;
        QTest::newRow("an outgoing call rings as an incoming one")
            << CallState::Calling << CallState::Ringing;
        QTest::newRow("an incoming call sends an INVITE") << CallState::Ringing << CallState::Calling;
        QTest::newRow("back to waiting for the ACK") << CallState::Established << CallState::WaitingForAck;
        QTest::newRow("back to calling once established") << CallState::Established << CallState::Calling;
        QTest::newRow("back to idle") << CallState::Proceeding << CallState::Idle;
        QTest::newRow("a call still ringing here replaced") << CallState::Ringing << CallState::Replacing;
        QTest::newRow("a call still ringing there replaced") << CallState::Proceeding << CallState::Replacing;
        QTest::newRow("an ended call replaced") << CallState::Terminated << CallState::Replacing;
        QTest::newRow("an ended call comes back") << CallState::Terminated << CallState::Established;
        // Terminated may not even lead to itself, so ending a call twice is refused.
        QTest::newRow("an ended call ends again") << CallState::Terminated << CallState::Terminated;
    }

    void refusesTransitionsOutsideTheTable() {
        QFETCH(CallState, from);
        QFETCH(CallState, to);
        QVERIFY(!isAllowedCallTransition(from, to));
    }

    void everyLiveStateMayEnd() {
        // A failure reports the name of the refused state, since the loop has no data rows to
        // identify it.
        for (CallState state :
             {CallState::Idle, CallState::Calling, CallState::Proceeding, CallState::Ringing,
              CallState::Answering, CallState::WaitingForAck, CallState::Established})
            QVERIFY2(isAllowedCallTransition(state, CallState::Terminated), callStateName(state));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc output is included
// afterwards because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(CallStateTest)
#include "tst_callstate.moc"
