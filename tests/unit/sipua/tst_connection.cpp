/*
 * Drives a SIP user agent over a simulated WebSocket and a hand-moved clock, checking how the
 * connection is opened, lost, retried and replaced, and which received frames reach the receive
 * hook and the SIP stack. Apart from the backoff table, the tests start the agent through
 * AgentHarness, play the server with h.peer() and then read the transport events, frames and
 * requests the harness has collected. Reconnect delays are read with nextDueIn() and passed with
 * clock.advance(), not waited for. Order matters: a test calls accept() before it exchanges
 * frames, and the agent's first REGISTER follows that call.
 */
#include "agentharness.h"
#include "logrecorder.h"

#include <QTest>
#include <sipua/internal/authparams.h>
#include <sipua/backoff.h>

using namespace merovox::sipua;
using merovox::sipua::testing::answer;


// Qt Test runs a slot once for each row that the slot of the same name ending in _data has filled
// in. The agent tests build their own AgentHarness, so no connection, clock or event list carries
// over from one row to the next.
class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fit 1 + random * 2^attempt, rounded down and held between 2 and 30 seconds. Attempt
    // 3 with 0.5 gives 1 + 4 = 5; attempt 4 with 0.9 gives 15.4, so 15; attempt 5 with 0.999 gives
    // 32.9, cut to 30.
    void backoffFollowsTheFormula_data() {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("random");
        QTest::addColumn<int>("seconds");
        QTest::newRow("first, r=0: at least 2") << 1 << 0.0 << 2;
        QTest::newRow("first, r near 1") << 1 << 0.999 << 2;
        QTest::newRow("third, r=0.5") << 3 << 0.5 << 5;
        QTest::newRow("fourth, r=0.9") << 4 << 0.9 << 15;
        QTest::newRow("fifth, r near 1: at most 30") << 5 << 0.999 << 30;
        // 2^40 does not fit in a 32-bit integer, so this row catches a power that overflows before
        // the upper bound is applied.
        QTest::newRow("fortieth stays finite") << 40 << 0.999 << 30;
        QTest::newRow("tenth, r=0") << 10 << 0.0 << 2;
    }

    void backoffFollowsTheFormula() {
        QFETCH(int, attempt);
        QFETCH(double, random);
        QFETCH(int, seconds);
        QCOMPARE(ReconnectBackoff::delayMs(attempt, random), qint64(seconds) * 1000);
    }

    // Refuses six connections in a row, checking the event, the delay and the new attempt each
    // time, then lets one succeed to see the delay start again from the bottom.
    void reconnectsWithGrowingDelaysAndResetsOnSuccess() {
        AgentHarness h;
        // A fixed value near 1 makes the delays repeatable and close to the longest for each
        // attempt, which is why they double from 2 to 16 before the 30 second bound holds them.
        h.random = 0.99;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        const QList<int> expectedSeconds = {2, 4, 8, 16, 30, 30};
        for (int seconds : expectedSeconds) {
            h.peer().refuse();
            QCOMPARE(h.transportEvents.last().kind, TransportEvent::Disconnected);
            QCOMPARE(h.transportEvents.last().code, 500);
            QCOMPARE(h.clock.nextDueIn(), qint64(seconds) * 1000);
            // The new connection has to wait for the timer; opening it straight after the refusal
            // would defeat the backoff.
            QVERIFY(!h.peer().openRequested());
            h.clock.advance(seconds * 1000);
            QVERIFY(h.peer().openRequested());
            QCOMPARE(h.peer().url(), QUrl("wss://pbx.test:8443"));
            QCOMPARE(h.transportEvents.last().kind, TransportEvent::Connecting);
        }
        // One accepted connection is enough to reset the attempt count. Without the reset, this
        // loss would be the seventh in a row and the delay would still be 30 seconds, not 2.
        h.peer().accept();
        h.peer().drop(1002);
        QCOMPARE(h.clock.nextDueIn(), 2000);
        QCOMPARE(h.network.created(), 1); // the same run reconnects; the agent is not rebuilt
    }

    // A refused connection reports 500, a broken or closed one passes on its WebSocket close code,
    // and the agent's own stop reports 0.
    void reportsTransportEventsWithTheirCodes_data() {
        QTest::addColumn<QByteArray>("what");
        QTest::addColumn<int>("code");
        QTest::newRow("cannot open") << QByteArray("refuse") << 500;
        QTest::newRow("broken with an error") << QByteArray("error") << 1002;
        QTest::newRow("closed by the server") << QByteArray("close 1001") << 1001;
        QTest::newRow("stopped by the agent") << QByteArray("stop") << 0;
    }

    void reportsTransportEventsWithTheirCodes() {
        QFETCH(QByteArray, what);
        QFETCH(int, code);
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        QVERIFY(h.agent.isConnecting());
        QCOMPARE(h.transportEvents.size(), 1);
        QCOMPARE(h.transportEvents[0].kind, TransportEvent::Connecting);
        // The refused row must lose the connection while it is still being opened, so it skips the
        // accept and the REGISTER exchange.
        if (what != "refuse") {
            h.peer().accept();
            QVERIFY(!h.agent.isConnecting());
            QVERIFY(h.agent.isConnected());
            QCOMPARE(h.transportEvents.last().kind, TransportEvent::Connected);
            // Answering the REGISTER with 403 leaves no request open and no registration to take
            // back. In the stop row the agent can therefore close at once, and Disconnected is
            // already the last event when it is checked.
            const auto request = h.next("REGISTER");
            QVERIFY(request);
            h.peer().sendMessage(answer(*request, 403));
        }
        if (what == "refuse")
            h.peer().refuse();
        else if (what == "error")
            h.peer().drop(1002);
        else if (what == "stop")
            h.agent.stop(); // nothing pending: the REGISTER was answered below
        else
            h.peer().drop(1001);
        QCOMPARE(h.transportEvents.last().kind, TransportEvent::Disconnected);
        QCOMPARE(h.transportEvents.last().code, code);
        QCOMPARE(h.agent.isConnecting(), false);
        // Only the agent's own close ends the reconnection.
        QCOMPARE(h.clock.nextDueIn() > 0, what != "stop");
    }

    // Each row is a URL that start() must turn down before any connection is attempted, whether
    // for its scheme, a missing host or an unencrypted route to another machine.
    void refusesUrlsThatAreNotWebSockets_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("http") << QStringLiteral("http://pbx.test/");
        QTest::newRow("sip") << QStringLiteral("sip:pbx.test");
        QTest::newRow("empty") << QString();
        QTest::newRow("no host") << QStringLiteral("ws://");
        // Plain ws:// would carry the registration and the calls' SDP in the clear across the network.
        QTest::newRow("ws to another host") << QStringLiteral("ws://pbx.test:5066");
        // A private address is still another machine, so private IPv4 and IPv6 ranges get no
        // exception.
        QTest::newRow("ws to a private address") << QStringLiteral("ws://10.20.0.2:5066");
        QTest::newRow("ws to an IPv6 address") << QStringLiteral("ws://[fd00::2]:5066");
        QTest::newRow("ws to a name starting like loopback") << QStringLiteral("ws://127.0.0.1.pbx.test");
    }

    void refusesUrlsThatAreNotWebSockets() {
        QFETCH(QString, url);
        AgentHarness h;
        QVERIFY(!h.agent.start(AgentHarness::settings(url)));
        QVERIFY(!h.agent.isConnecting());
        QVERIFY(!h.agent.isRunning());
        // Either no connection object was made, or one was made but not asked to open; both count
        // as no network activity.
        QVERIFY(!h.network.current() || !h.network.current()->openRequested());
        QVERIFY(h.transportEvents.isEmpty());
        // The failover start right after works.
        QVERIFY(h.agent.start(AgentHarness::settings(QStringLiteral("wss://failover.test"))));
        QVERIFY(h.agent.isConnecting());
    }

    // A second start() while registered opens a new connection at once, while the old run finishes
    // its un-REGISTER on the old one.
    void startReplacesTheRunningAgent() {
        AgentHarness h;
        QVERIFY(h.startRegistered());
        // The pointer is taken before the second start() because h.peer() stands for the new
        // connection afterwards, as the URL check shows.
        auto* first = &h.peer();
        QVERIFY(h.agent.start(AgentHarness::settings(QStringLiteral("wss://failover.test"))));
        QCOMPARE(h.network.created(), 2);
        QCOMPARE(h.peer().url(), QUrl("wss://failover.test"));
        // The first run still un-registers on its own connection.
        std::optional<SipMessage> unregister;
        // Empties the queue and keeps the last message, since earlier requests of the first run
        // may still be in it. Expires 0 then marks the kept one as the request that removes the
        // registration.
        while (auto message = first->takeMessage())
            unregister = message;
        QVERIFY(unregister);
        QCOMPARE(unregister->header("Expires"), "0");
        // The old connection stays up for this answer and is closed once the answer has arrived.
        first->sendMessage(answer(*unregister, 200));
        QVERIFY(!first->isOpen());
        QVERIFY(h.peer().openRequested());
    }

    // On a SIP connection a double CRLF is a ping and a single CRLF the answer to it. The single
    // one must not show up as a received frame, and the double one must be answered with exactly
    // one CRLF.
    void keepAliveAnswersNeverReachTheHook() {
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        // Drops the REGISTER sent on connecting, so that the list compared at the end holds just
        // the keep-alive answer.
        h.peer().clearSent();
        h.peer().sendFrame("\r\n");
        QVERIFY(h.hookedFrames.isEmpty());
        h.peer().sendFrame("\r\n\r\n");
        QCOMPARE(h.peer().sentFrames(), QList<QByteArray>{"\r\n"});
    }

    void textFramesReachTheHookBeforeTheStack() {
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        QList<QByteArray> order;
        h.agent.setReceiveHook([&](const QByteArray& frame) {
            // QVERIFY returns from the lambda alone. If it fails, "hook" is not appended and
            // stop() is not called, so the order check below fails as well.
            QVERIFY(frame.contains("check-sync"));
            order.append("hook");
            h.agent.stop(); // the hook may stop the agent; the frame is still handled
        });
        QObject::connect(&h.agent, &UserAgent::notifyReceived, [&] { order.append("stack"); });
        const QByteArray notify =
            "NOTIFY sip:x@y.invalid;transport=ws SIP/2.0\r\n"
            "Via: SIP/2.0/WS 127.0.0.1:8080;branch=z9hG4bKn1\r\n"
            "From: <sip:pbx@demo.merovox.test>;tag=p\r\nTo: <sip:201@demo.merovox.test>\r\n"
            "Call-ID: n1\r\nCSeq: 1 NOTIFY\r\nEvent: check-sync\r\nContent-Length: 0\r\n\r\n";
        h.peer().sendFrame(notify);
        QCOMPARE(order, (QList<QByteArray>{"hook", "stack"}));
    }

    // The body holds the same check-sync text that the hook test looks for, exactly the 10 bytes
    // given in Content-Length. The stack still gets the request, but the hook must not see it,
    // because it arrived as a binary frame.
    void binaryFramesGoToTheStackOnly() {
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        h.peer().sendBinaryFrame(
            "MESSAGE sip:x@y.invalid SIP/2.0\r\nVia: SIP/2.0/WS a;branch=z9hG4bKm\r\n"
            "From: <sip:pbx@d>;tag=p\r\nTo: <sip:201@d>\r\nCall-ID: m\r\nCSeq: 1 MESSAGE\r\n"
            "Content-Length: 10\r\n\r\ncheck-sync");
        QVERIFY(h.hookedFrames.isEmpty());
        QCOMPARE(h.receivedRequests.size(), 1);
    }

    void traceShowsBothWaysWithCredentialsMasked() {
        // Created before the agent starts, so that the first REGISTER is recorded too.
        LogRecorder trace("merovox.sip.trace");
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        const auto first = h.next("REGISTER");
        QVERIFY(first);
        const QByteArray challenge = "Digest realm=\"demo.merovox.test\", qop=\"auth\", nonce=\"n-1\"";
        h.peer().sendMessage(answer(*first, 401, {{"WWW-Authenticate", challenge}}));
        const auto second = h.next("REGISTER");
        QVERIFY(second);
        const auto credentials = AuthParams::parse(second->header("Authorization"));
        // The real digest is read from the message itself, not from the trace. It must not be
        // empty: a string contains the empty string, so the search below would then prove nothing.
        QVERIFY(credentials && !credentials->value("response").isEmpty());

        // One trace line for each message: the first REGISTER, the 401 and the REGISTER with
        // credentials. Neither the digest nor the server's nonce may appear in any of them.
        QCOMPARE(trace.lines().size(), 3);
        QVERIFY(trace.lines()[0].startsWith("sent to wss://pbx.test:8443:\nREGISTER "));
        QVERIFY(trace.lines()[1].startsWith("received from wss://pbx.test:8443:\nSIP/2.0 401 "));
        QVERIFY(trace.lines()[2].contains("response=\"***\""));
        for (const QString& line : trace.lines()) {
            QVERIFY(!line.contains(QString::fromLatin1(credentials->value("response"))));
            QVERIFY(!line.contains("n-1"));
        }
    }

    // The three frames are plain text, a response without headers, and a request that announces 99
    // body bytes but brings one. All of them reach the hook, which runs before parsing, yet none
    // is answered and the connection stays up.
    void survivesMalformedFrames() {
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        h.peer().clearSent();
        for (const QByteArray& junk : {QByteArray("garbage"), QByteArray("SIP/2.0 200 OK\r\n\r\n"),
                                       QByteArray("INVITE sip:a@b SIP/2.0\r\nContent-Length: 99\r\n\r\nx")})
            h.peer().sendFrame(junk);
        QCOMPARE(h.hookedFrames.size(), 3);
        QVERIFY(h.peer().sentFrames().isEmpty());
        QVERIFY(h.agent.isConnected());
    }
};

// Gives the tests a QCoreApplication without any GUI. The moc file is included below it because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ConnectionTest)
#include "tst_connection.moc"
