/*
 * Sends single requests without a dialog to a started agent and checks its immediate answer, and
 * whether the request was passed on through receivedRequests. The first test builds well-formed
 * messages and varies method and Event header. The second writes raw frames with broken headers,
 * expects either a 400 or silence, and then proves with an OPTIONS that the agent still works.
 * Both clear the sent messages after starting, so that the first one read is the answer under
 * test.
 */
#include "agentharness.h"

#include <QTest>
#include <sipua/internal/via.h>

using namespace merovox::sipua;

// Requests that arrive outside any dialog and that the agent answers by itself.
class RequestsTest : public QObject {
    Q_OBJECT
private slots:
    void answersRequestsOutsideDialogs_data() {
        QTest::addColumn<QByteArray>("method");
        // An empty value means that the request carries no Event header at all.
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasAllow");
        QTest::addColumn<bool>("reported");
        QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << QByteArray() << 200 << true << false;
        QTest::newRow("NOTIFY, accepted package")
            << QByteArray("NOTIFY") << QByteArray("check-sync") << 200 << false << true;
        // Only the package name before the semicolon decides, so check-sync;id=7 counts as
        // check-sync.
        QTest::newRow("NOTIFY, accepted package with parameters")
            << QByteArray("NOTIFY") << QByteArray("check-sync;id=7") << 200 << false << true;
        QTest::newRow("NOTIFY, unknown package")
            << QByteArray("NOTIFY") << QByteArray("presence") << 489 << false << false;
        // The name must match as a whole: check-sync-x begins with an accepted package but is
        // still refused.
        QTest::newRow("NOTIFY, package spelt differently")
            << QByteArray("NOTIFY") << QByteArray("check-sync-x") << 489 << false << false;
        QTest::newRow("NOTIFY without Event") << QByteArray("NOTIFY") << QByteArray() << 489 << false << false;
        QTest::newRow("MESSAGE") << QByteArray("MESSAGE") << QByteArray() << 200 << false << true;
        // A 405 has to list the methods that are supported, hence Allow here as in the answer to
        // OPTIONS.
        QTest::newRow("unknown method") << QByteArray("PUBLISH") << QByteArray() << 405 << true << false;
        QTest::newRow("SUBSCRIBE") << QByteArray("SUBSCRIBE") << QByteArray() << 405 << true << false;
        // BYE and CANCEL are known methods, but there is nothing for them to act on, so they get
        // 481 and not 405.
        QTest::newRow("BYE without dialog") << QByteArray("BYE") << QByteArray() << 481 << false << false;
        QTest::newRow("CANCEL without INVITE") << QByteArray("CANCEL") << QByteArray() << 481 << false << false;
    }

    void answersRequestsOutsideDialogs() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, event);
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
        // No To tag, so the request claims no dialog. The agent has to add a tag of its own, which
        // is checked below.
        request.addHeader("To", "<sip:201@demo.merovox.test>");
        request.addHeader("Call-ID", "call-" + method);
        request.addHeader("CSeq", "4 " + method);
        if (!event.isEmpty())
            request.addHeader("Event", event);
        h.peer().sendMessage(request);

        const auto response = h.peer().takeMessage();
        QVERIFY(response);
        QCOMPARE(response->statusCode(), status);
        // Call-ID, CSeq and the top Via branch must come back unchanged, as the sender matches the
        // answer to its request by them.
        QCOMPARE(response->callId(), request.callId());
        QCOMPARE(response->header("CSeq"), request.header("CSeq"));
        QCOMPARE(response->topViaBranch(), request.topViaBranch());
        QVERIFY(!response->toTag().isEmpty());
        QCOMPARE(response->hasHeader("Allow"), hasAllow);
        QCOMPARE(h.receivedRequests.size(), reported ? 1 : 0);
    }

    // A request whose From or To cannot be read, but whose Via, Call-ID and CSeq can, is answered 400 instead
    // of being left to time out; anything less readable, and an ACK, is dropped.
    void unreadableRequestsAreBadRequests_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QByteArray>("via");
        // A status of 0 stands for no answer at all.
        QTest::addColumn<int>("status");
        // These are the sound values; a row replaces the ones it wants broken.
        const QByteArray from = "<sip:202@demo.merovox.test>;tag=f";
        const QByteArray to = "<sip:201@demo.merovox.test>";
        const QByteArray via = "SIP/2.0/WS 127.0.0.1:8080;branch=z9hG4bKbad";
        QTest::newRow("From without URI") << QByteArray("INVITE") << QByteArray("\"Sam\"") << to << via << 400;
        QTest::newRow("From <>") << QByteArray("INVITE") << QByteArray("<>;tag=f") << to << via << 400;
        QTest::newRow("To <sip:>") << QByteArray("INVITE") << from << QByteArray("<sip:>") << via << 400;
        // An empty From or To leaves out the whole header line, unlike <>, which sends a header
        // without a URI.
        QTest::newRow("no To") << QByteArray("MESSAGE") << from << QByteArray() << via << 400;
        QTest::newRow("OPTIONS, To <>") << QByteArray("OPTIONS") << from << QByteArray("<>") << via << 400;
        // An ACK is never answered in SIP, not even a broken one.
        QTest::newRow("ACK, From <>") << QByteArray("ACK") << QByteArray("<>") << to << via << 0;
        // This Via has neither a host nor a branch, so there is nothing to address an answer by.
        QTest::newRow("bad Via too") << QByteArray("INVITE") << QByteArray("<>") << to << QByteArray("SIP/2.0") << 0;
    }

    void unreadableRequestsAreBadRequests() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QByteArray, via);
        QFETCH(int, status);
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        h.peer().clearSent();
        // The frame is put together as text so that the broken values reach the agent's parser
        // exactly as written.
        QByteArray frame = method + " sip:abc@xyz.invalid;transport=ws SIP/2.0\r\nVia: " + via + "\r\n";
        if (!from.isEmpty())
            frame += "From: " + from + "\r\n";
        if (!to.isEmpty())
            frame += "To: " + to + "\r\n";
        // These headers are sound in all rows, so that only the values under test can cause the
        // refusal.
        frame += "Call-ID: bad-1\r\nCSeq: 3 " + method + "\r\nContent-Length: 0\r\n\r\n";
        h.peer().sendFrame(frame);

        if (status == 0) {
            QVERIFY(h.peer().sentFrames().isEmpty());
            return;
        }
        // The answer carries From and To back as they came, so it is read line by line.
        QCOMPARE(h.peer().sentFrames().size(), 1);
        // Splitting at the line feed leaves a carriage return on each line. That is why the
        // expected lines end in one and the status line is trimmed.
        const QList<QByteArray> lines = h.peer().sentFrames().first().split('\n');
        QCOMPARE(lines.first().trimmed(), "SIP/2.0 400 Bad Request");
        QVERIFY(lines.contains("Via: " + via + "\r"));
        QVERIFY(lines.contains("Call-ID: bad-1\r"));
        QVERIFY(lines.contains("CSeq: 3 " + method + "\r"));
        // A request answered with 400 must not reach the application.
        QVERIFY(h.receivedRequests.isEmpty());
        // Drops the 400, so that the message taken at the end is the answer to the OPTIONS.
        h.peer().clearSent();

        // The agent carries on: the next sound request is served as usual.
        SipMessage options = SipMessage::request("OPTIONS", "sip:abc@xyz.invalid;transport=ws");
        options.addHeader("Via", "SIP/2.0/WS 127.0.0.1:8080;branch=z9hG4bKok");
        options.addHeader("From", "<sip:202@demo.merovox.test>;tag=f");
        options.addHeader("To", "<sip:201@demo.merovox.test>");
        options.addHeader("Call-ID", "ok-1");
        options.addHeader("CSeq", "1 OPTIONS");
        h.peer().sendMessage(options);
        QCOMPARE(h.peer().takeMessage()->statusCode(), 200);
    }
};

QTEST_GUILESS_MAIN(RequestsTest)
#include "tst_requests.moc"
