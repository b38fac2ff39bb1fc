#include "agent_harness.h"

#include <QTest>

using namespace sipua;

// Requests that arrive outside any dialog and that the agent answers by itself.
class RequestsTest : public QObject {
    Q_OBJECT
private slots:
    void answersRequestsOutsideDialogs_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasAllow");
        QTest::addColumn<bool>("reported");
        QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << 200 << true << false;
        QTest::newRow("NOTIFY") << QByteArray("NOTIFY") << 200 << false << true;
        QTest::newRow("MESSAGE") << QByteArray("MESSAGE") << 200 << false << true;
        QTest::newRow("unknown method") << QByteArray("PUBLISH") << 405 << true << false;
        QTest::newRow("SUBSCRIBE") << QByteArray("SUBSCRIBE") << 405 << true << false;
        QTest::newRow("BYE without dialog") << QByteArray("BYE") << 481 << false << false;
        QTest::newRow("CANCEL without INVITE") << QByteArray("CANCEL") << 481 << false << false;
    }

    void answersRequestsOutsideDialogs() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, hasAllow);
        QFETCH(bool, reported);
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        h.peer().clearSent();
        SipMessage request = SipMessage::request(method, "sip:abc@xyz.invalid;transport=ws");
        request.addHeader("Via", "SIP/2.0/WS 127.0.0.1:8080;branch=z9hG4bK" + method);
        request.addHeader("From", "<sip:pbx@demo.merovox.test>;tag=pbx");
        request.addHeader("To", "<sip:201@demo.merovox.test>");
        request.addHeader("Call-ID", "call-" + method);
        request.addHeader("CSeq", "4 " + method);
        h.peer().sendMessage(request);

        const auto response = h.peer().takeMessage();
        QVERIFY(response);
        QCOMPARE(response->statusCode(), status);
        QCOMPARE(response->callId(), request.callId());
        QCOMPARE(response->header("CSeq"), request.header("CSeq"));
        QCOMPARE(response->topViaBranch(), request.topViaBranch());
        QVERIFY(!response->toTag().isEmpty());
        QCOMPARE(response->hasHeader("Allow"), hasAllow);
        QCOMPARE(h.receivedRequests.size(), reported ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(RequestsTest)
#include "tst_requests.moc"
