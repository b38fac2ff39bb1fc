/*
 * Starts the account service and the PBX once, registers three members and then drives both ends
 * of their calls. ring() and establish() bring a call to the state a test needs; the test then
 * acts at one end and waits for the event at the other. The registrations last for the whole run,
 * while the recorded events are cleared before each test. The test that stops Sam's agent comes
 * last, since nothing registers him again.
 */
#include "agentprobe.h"

#include <QTest>
#include <pbxprocess.h>
#include <serviceprocess.h>

namespace sipua = merovox::sipua;

using namespace merovox::sipua;
using namespace merovox::pbx;
using namespace merovox::accountservice;
using Kind = CallEvent::Kind;

// Three members call each other through the local PBX (Kamailio); media is a fake, the signalling is real.
class KamailioCallsTest : public QObject {
    Q_OBJECT
private:
    AccountServiceProcess m_accounts;
    std::unique_ptr<PbxProcess> m_pbx;
    std::unique_ptr<AgentProbe> m_alex; // 201
    std::unique_ptr<AgentProbe> m_sam;  // 202
    std::unique_ptr<AgentProbe> m_kim;  // 203

    // Returns null if the registration does not succeed in time, which initTestCase() turns into a
    // failure before a test can use the probe.
    std::unique_ptr<AgentProbe> registered(const QString& user) {
        auto probe = std::make_unique<AgentProbe>();
        probe->agent.start(AgentProbe::settings(m_pbx->wsUrl(), user, AccountServiceProcess::demoPassword()));
        if (!probe->waitForRegistration(RegistrationEvent::Registered))
            return nullptr;
        return probe;
    }

    // Alex calls Sam; Sam's side of the call once it rings there.
    std::pair<Call*, Call*> ring() {
        Call* outgoing = m_alex->agent.call(QStringLiteral("202"), std::make_shared<testing::FakeStream>());
        // The callee's end is known just through its event, so this wait needs a list without
        // older calls. It gives null if nothing rings within 10 s.
        Call* incoming = m_sam->waitForCallEvent(Kind::CallInitiation);
        return {outgoing, incoming};
    }

    std::pair<Call*, Call*> establish() {
        auto [outgoing, incoming] = ring();
        // An empty pair holds two null pointers, so the callers check both ends before they go on.
        if (!outgoing || !incoming)
            return {};
        incoming->answer(std::make_shared<testing::FakeStream>());
        // The waits may run one after the other: a confirmation that reaches Sam while Alex is
        // still waiting is recorded and found afterwards.
        if (!m_alex->waitForCallEvent(Kind::Confirmed) || !m_sam->waitForCallEvent(Kind::Confirmed))
            return {};
        return {outgoing, incoming};
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_accounts.start(&error), qPrintable(error));
        // The PBX is given the account service's database file, so that service has to be up
        // first.
        m_pbx = std::make_unique<PbxProcess>(m_accounts.databaseFile());
        QVERIFY2(m_pbx->start(&error), qPrintable(error));
        m_alex = registered(QStringLiteral("201"));
        m_sam = registered(QStringLiteral("202"));
        m_kim = registered(QStringLiteral("203"));
        QVERIFY(m_alex && m_sam && m_kim);
    }

    // Qt Test runs this before each test function. Without it a wait for Ended, say, would return
    // at once with a call from an earlier test.
    void init() {
        for (AgentProbe* probe : {m_alex.get(), m_sam.get(), m_kim.get()}) {
            probe->callEvents.clear();
            probe->frames.clear();
        }
    }

    void answeredCallEndsWithBye() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        QCOMPARE(incoming->remoteIdentity(), QStringLiteral("201"));
        QCOMPARE(incoming->remoteDisplayName(), QStringLiteral("Member 201"));
        // The callee's id begins with the caller's, which lets the two ends of one call be
        // matched.
        QVERIFY(incoming->id().startsWith(outgoing->id()));
        // No wait is needed: the call has been answered by now, so its progress must already be on
        // record.
        QVERIFY(m_alex->lastEvent(Kind::Progress));
        QVERIFY(outgoing->hangup());
        QVERIFY(m_sam->waitForCallEvent(Kind::Ended));
        QCOMPARE(m_sam->lastEvent(Kind::Ended)->originator, sipua::Originator::Remote);
    }

    void rejectedCallFailsAtTheCaller() {
        auto [outgoing, incoming] = ring();
        QVERIFY(outgoing && incoming);
        // Hanging up a call that still rings rejects it. The caller sees this as status 480, the
        // callee as its own rejection.
        QVERIFY(incoming->hangup());
        QVERIFY(m_alex->waitForCallEvent(Kind::Failed));
        QCOMPARE(m_alex->lastEvent(Kind::Failed)->statusCode, 480);
        QCOMPARE(m_sam->lastEvent(Kind::Failed)->cause, sipua::CallCause::Rejected);
    }

    void canceledCallFailsAtTheCallee() {
        auto [outgoing, incoming] = ring();
        QVERIFY(outgoing && incoming);
        // SIP allows a CANCEL only after a provisional response, so the caller waits for progress
        // before it hangs up.
        QVERIFY(m_alex->waitForCallEvent(Kind::Progress));
        QVERIFY(outgoing->hangup());
        QVERIFY(m_sam->waitForCallEvent(Kind::Failed));
        QCOMPARE(m_sam->lastEvent(Kind::Failed)->cause, sipua::CallCause::Canceled);
        QVERIFY(m_alex->waitForCallEvent(Kind::Failed));
        QCOMPARE(m_alex->lastEvent(Kind::Failed)->cause, sipua::CallCause::Canceled);
    }

    void holdInfoAndResume() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        QVERIFY(outgoing->hold());
        QVERIFY(m_alex->waitForCallEvent(Kind::Hold));
        QVERIFY(m_sam->waitForCallEvent(Kind::Hold));
        QCOMPARE(m_sam->lastEvent(Kind::Hold)->originator, sipua::Originator::Remote);

        QVERIFY(outgoing->sendInfo("application/dtmf-relay", "Signal=5\r\nDuration=10"));
        QVERIFY(QTest::qWaitFor([&] {
            return std::any_of(m_sam->frames.cbegin(), m_sam->frames.cend(), [](const QByteArray& frame) {
                // The method is compared at the start of the raw frame and the body at its end, so
                // the headers between them, which differ from run to run, do not matter.
                return frame.startsWith("INFO ") && frame.endsWith("Signal=5\r\nDuration=10");
            });
        }));

        QVERIFY(outgoing->unhold());
        QVERIFY(m_alex->waitForCallEvent(Kind::Unhold));
        QVERIFY(m_sam->waitForCallEvent(Kind::Unhold));
        // Here the callee hangs up, so the end of the call travels the opposite way from
        // answeredCallEndsWithBye().
        QVERIFY(incoming->hangup());
        QVERIFY(m_alex->waitForCallEvent(Kind::Ended));
    }

    void referReachesTheTransfereeWhoCallsTheTarget() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        QVERIFY(outgoing->refer(QStringLiteral("203")));
        QVERIFY(m_sam->waitForCallEvent(Kind::Refer));
        const QString target = m_sam->lastEvent(Kind::Refer)->referTarget;
        // The bare number 203 has to arrive as a full SIP URI, which is then dialled unchanged
        // below.
        QCOMPARE(target, QStringLiteral("sip:203@demo.merovox.test"));
        // The transferee declines here, so the transferor keeps its call.
        QTest::qWait(300);
        QVERIFY(!outgoing->isEnded());

        // Sam places this call while the one with Alex is still up, so his agent holds two calls
        // at once.
        Call* onward = m_sam->agent.call(target, nullptr);
        QVERIFY(onward);
        Call* ringing = m_kim->waitForCallEvent(Kind::CallInitiation);
        QVERIFY(ringing);
        QCOMPARE(ringing->remoteIdentity(), QStringLiteral("202"));
        QVERIFY(ringing->hangup());
        QVERIFY(outgoing->hangup());
        // This Ended belongs to the call with Alex: the onward call was turned down while ringing,
        // which a caller sees as Failed.
        QVERIFY(m_sam->waitForCallEvent(Kind::Ended));
    }

    void stopEndsTheCallForTheFarEnd() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        m_sam->agent.stop();
        // Sam does not hang up himself; stopping his agent has to end the call for Alex before the
        // connection is gone.
        QVERIFY(m_alex->waitForCallEvent(Kind::Ended));
        QVERIFY(incoming->isEnded());
        QVERIFY(m_sam->waitForDisconnect());
    }

    void cleanupTestCase() {
        // The agents go while the PBX still runs, and the PBX goes before the service whose
        // database it was given.
        m_alex.reset();
        m_sam.reset();
        m_kim.reset();
        m_pbx.reset();
        m_accounts.stop();
    }
};

QTEST_GUILESS_MAIN(KamailioCallsTest)
#include "tst_kamailiocalls.moc"
