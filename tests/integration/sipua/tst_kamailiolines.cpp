/*
 * Checks that one agent sees other members' lines change state as they register, call, hang up,
 * sign out and reconnect. Alex's agent is told which lines to watch before it starts; the tests
 * then act through Sam's and Kim's agents and poll Alex's view with waitForLine(). The agents are
 * shared and the order counts: the first test waits until both lines are idle, and each later one
 * starts from there and leaves them idle again. Recorded events are not cleared in between, which
 * matters to any further test that waits for a call event.
 */
#include "agentprobe.h"

#include <QTest>
#include <pbxprocess.h>
#include <serviceprocess.h>

using namespace merovox::sipua;
using namespace merovox::pbx;
using namespace merovox::accountservice;
using Kind = CallEvent::Kind;

// Colleagues' line states through the local PBX's presence server (Kamailio's presence, pua_dialoginfo and
// pua_reginfo): Alex watches Sam, Kim and Echo (who never registers here) while they call, hang up, sign
// out and come back, and while the PBX restarts.
class KamailioLinesTest : public QObject {
    Q_OBJECT
private:
    AccountServiceProcess m_accounts;
    std::unique_ptr<PbxProcess> m_pbx;
    std::unique_ptr<AgentProbe> m_alex; // 201, who watches
    std::unique_ptr<AgentProbe> m_sam;  // 202
    std::unique_ptr<AgentProbe> m_kim;  // 203

    // Returns null if the PBX does not accept the registration in time, so the result has to be
    // checked before use.
    std::unique_ptr<AgentProbe> registered(const QString& user) {
        auto probe = std::make_unique<AgentProbe>();
        probe->agent.start(AgentProbe::settings(m_pbx->wsUrl(), user, AccountServiceProcess::demoPassword()));
        if (!probe->waitForRegistration(RegistrationEvent::Registered))
            return nullptr;
        return probe;
    }

    // Generous: after a restart of the PBX every agent reconnects on its own back-off.
    bool waitForLine(const QString& line, LineState state) {
        // Compares the state of the moment, not a history: a state that has already passed is not
        // found any more.
        return QTest::qWaitFor([&] { return m_alex->agent.lineState(line) == state; }, 40000);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_accounts.start(&error), qPrintable(error));
        m_pbx = std::make_unique<PbxProcess>(m_accounts.databaseFile());
        QVERIFY2(m_pbx->start(&error), qPrintable(error));
        // Sam and Kim are registered before the watcher starts, so their lines are there to be
        // found by its first subscriptions.
        m_sam = registered(QStringLiteral("202"));
        m_kim = registered(QStringLiteral("203"));
        QVERIFY(m_sam && m_kim);
        m_alex = std::make_unique<AgentProbe>();
        m_alex->agent.setWatchedLines({QStringLiteral("202"), QStringLiteral("203"), QStringLiteral("901")});
        m_alex->agent.start(
            AgentProbe::settings(m_pbx->wsUrl(), QStringLiteral("201"), AccountServiceProcess::demoPassword()));
        QVERIFY(m_alex->waitForRegistration(RegistrationEvent::Registered));
    }

    void idleAndOfflineLines() {
        QVERIFY(waitForLine(QStringLiteral("202"), LineState::Idle));
        QVERIFY(waitForLine(QStringLiteral("203"), LineState::Idle));
        QVERIFY(waitForLine(QStringLiteral("901"), LineState::Offline)); // Echo is not running here
    }

    void aCallBetweenColleaguesRingsAndBusiesBothLines() {
        Call* outgoing = m_sam->agent.call(QStringLiteral("203"), std::make_shared<testing::FakeStream>());
        QVERIFY(outgoing);
        Call* incoming = m_kim->waitForCallEvent(Kind::CallInitiation);
        QVERIFY(incoming);
        // Has to be seen before Sam's call is answered below, because the line then moves on to
        // OnCall.
        QVERIFY(waitForLine(QStringLiteral("203"), LineState::Ringing));
        QCOMPARE(m_alex->agent.lineState(QStringLiteral("202")), LineState::OnCall); // placing the call
        incoming->answer(std::make_shared<testing::FakeStream>());
        QVERIFY(waitForLine(QStringLiteral("203"), LineState::OnCall));
        QVERIFY(waitForLine(QStringLiteral("202"), LineState::OnCall));
        outgoing->hangup();
        QVERIFY(waitForLine(QStringLiteral("203"), LineState::Idle));
        QVERIFY(waitForLine(QStringLiteral("202"), LineState::Idle));
    }

    void aColleagueWhoSignsOutIsOfflineUntilBack() {
        m_kim->agent.stop();
        QVERIFY(waitForLine(QStringLiteral("203"), LineState::Offline));
        // Kim's leaving must not touch the other watched line.
        QCOMPARE(m_alex->agent.lineState(QStringLiteral("202")), LineState::Idle);
        m_kim->agent.start(
            AgentProbe::settings(m_pbx->wsUrl(), QStringLiteral("203"), AccountServiceProcess::demoPassword()));
        QVERIFY(waitForLine(QStringLiteral("203"), LineState::Idle));
    }

    // The PBX goes down and comes back empty: everyone registers again, and the watcher subscribes again.
    void theWatcherSubscribesAgainAfterThePbxRestarts() {
        m_pbx->kill();
        QVERIFY(m_alex->waitForDisconnect());
        // Losing the connection resets the states. That is what makes the waits below meaningful:
        // a leftover Idle would satisfy them before the PBX is back.
        QCOMPARE(m_alex->agent.lineState(QStringLiteral("202")), LineState::Unknown);
        QString error;
        // The agents still use the address they were started with, so the PBX has to come back on
        // the same one.
        QVERIFY2(m_pbx->start(&error), qPrintable(error));
        QVERIFY(waitForLine(QStringLiteral("202"), LineState::Idle));
        QVERIFY(waitForLine(QStringLiteral("203"), LineState::Idle));
    }

    // The agents are destroyed first, while the PBX they are connected to is still running.
    void cleanupTestCase() {
        m_alex.reset();
        m_sam.reset();
        m_kim.reset();
        m_pbx.reset();
    }
};

QTEST_GUILESS_MAIN(KamailioLinesTest)
#include "tst_kamailiolines.moc"
