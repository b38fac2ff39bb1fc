// The failover pair: two PBXs on one member database, each with its own WebSocket address, both handed out
// by the account service. When the primary stops, the agent's connection breaks and its own reconnection
// keeps failing; started on the failover address it registers there and calls the echo bot registered
// at the failover.

#include "stack.h"
#include "testagent.h"

#include <QTest>

using namespace merovox::testing;

namespace sipua = merovox::sipua;

using sipua::CallEvent;
using sipua::TransportEvent;

class FailoverTest : public QObject {
    Q_OBJECT
private:
    Stack m_stack;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_stack.start(&error, {.failover = true}), qPrintable(error));
    }

    void serviceHandsOutBothServers() {
        const QJsonObject signIn = m_stack.signIn(QStringLiteral("sam@demo.merovox.test"));
        QCOMPARE(signIn.value(QLatin1String("server_url")).toString(),
                 m_stack.pbx(Stack::Pbx::Primary).wsUrl().toString());
        QCOMPARE(signIn.value(QLatin1String("server_failover")).toString(),
                 m_stack.pbx(Stack::Pbx::Failover).wsUrl().toString());
    }

    void registersAndCallsAtTheFailoverWhenThePrimaryStops() {
        QString error;
        const auto echo = m_stack.startBot(QStringLiteral("901"), QStringLiteral("echo"), &error, 1000,
                                           Stack::Pbx::Failover);
        QVERIFY2(echo, qPrintable(error));
        QVERIFY(m_stack.isRegistered(QStringLiteral("901"), Stack::Pbx::Failover));

        const QJsonObject signIn = m_stack.signIn(QStringLiteral("alex@demo.merovox.test"));
        TestAgent agent;
        QVERIFY(agent.start(signIn, Stack::password(), TestAgent::Server::Primary));
        QCOMPARE(agent.waitForRegistrationAnswer(), 200);
        QVERIFY(m_stack.isRegistered(QStringLiteral("201"), Stack::Pbx::Primary));
        QVERIFY(!m_stack.isRegistered(QStringLiteral("201"), Stack::Pbx::Failover));

        // The primary goes away: the open connection breaks with 1002 (what the program switches servers on)
        // and reconnecting to the same address fails with 500.
        m_stack.pbx(Stack::Pbx::Primary).stop();
        QVERIFY(agent.waitForDisconnect(1002));
        QVERIFY(!agent.agent().isRegistered());
        QVERIFY2(agent.waitForDisconnect(500, 8000), "no failed reconnection to the stopped primary");

        // Asked to, the agent moves to the failover address it was given at sign-in.
        QVERIFY(agent.start(signIn, Stack::password(), TestAgent::Server::Failover));
        QCOMPARE(agent.waitForRegistrationAnswer(), 200);
        QVERIFY(m_stack.isRegistered(QStringLiteral("201"), Stack::Pbx::Failover));

        sipua::Call* call = agent.call(QStringLiteral("901"));
        QVERIFY(call);
        QVERIFY(agent.waitForEvent(CallEvent::Confirmed));
        QVERIFY2(agent.heard().waitForTone(TestAgent::kOwnTone, 8000), "the echo did not come back");
        QVERIFY(call->hangup());
        QVERIFY(agent.waitForEvent(CallEvent::Ended));
        QVERIFY(echo->waitForEvent("ended remote"));
    }
};

QTEST_GUILESS_MAIN(FailoverTest)
#include "tst_failover.moc"
