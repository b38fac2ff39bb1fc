// A call kept through a move from one network to another: the program's host has two links to the PBX's
// host (see tests/support/stack/two-paths); during a call to the echo bot the address on the first is
// removed and the route moves to the second. The figure for the gap is bench.sipua.network_move's.
#include <twopaths.h>

#include <QTest>

using namespace merovox;
using namespace merovox::testing;
using sipua::CallEvent;

class NetworkMoveTest : public QObject {
    Q_OBJECT
private:
    TwoPathCall m_setup;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_setup.start(&error), qPrintable(error));
    }

    void callMovesToTheOtherPath() {
        sipua::Call* call = m_setup.call();
        QVERIFY(call);
        QString error;
        const std::optional<qint64> gap = m_setup.moveTo(2, &error);
        QVERIFY2(gap, qPrintable(error));
        qInfo("echo heard again %lld ms after the move", static_cast<long long>(*gap));
        QVERIFY(m_setup.agent().waitForEvent(CallEvent::Reconnected));
        QVERIFY(!call->isEnded());
        QVERIFY(!m_setup.echo().waitForEvent("ended", 0));
        // Registered again over the new path, and the dialog follows it: the bot's BYE arrives.
        QVERIFY(m_setup.agent().waitForRegistration());
        QCOMPARE(m_setup.echo().command("hangup"), QByteArray("ok"));
        QVERIFY(m_setup.agent().waitForEvent(CallEvent::Ended));
        QCOMPARE(call->isEnded(), true);
    }
};

QTEST_GUILESS_MAIN(NetworkMoveTest)
#include "tst_networkmove.moc"
