/*
 * Plays the registrar for an agent and checks how it registers, refreshes, fails, restarts and
 * stops. A test starts the agent, lets the fake connection open with accept, takes the REGISTER
 * with next, sends an answer built from that request and then reads the events the harness has
 * recorded. The request has to be taken before it can be answered, because the answer is made from
 * it. Time moves only when a test advances the clock, so waits are checked to the millisecond.
 * Every run builds its own harness, and nothing carries over between rows.
 */
#include "agentharness.h"

#include <QTest>
#include <merovox/version.h>
#include <sipua/internal/authparams.h>
#include <sipua/internal/via.h>

using namespace merovox::sipua;
using merovox::sipua::testing::answer;

class RegistrationTest : public QObject {
    Q_OBJECT
private slots:
    // The transport in Via follows the scheme of the URL: WS for ws, WSS for wss. The last URL
    // also has a path, which must reach the connection unchanged.
    void sendsRegisterAsConfigured_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("viaTransport");
        QTest::newRow("ws to this computer") << QStringLiteral("ws://127.0.0.1:8080") << QByteArray("WS");
        QTest::newRow("ws to localhost") << QStringLiteral("ws://localhost:8080") << QByteArray("WS");
        QTest::newRow("ws to IPv6 loopback") << QStringLiteral("ws://[::1]:8080") << QByteArray("WS");
        QTest::newRow("wss") << QStringLiteral("wss://pbx.test:8443/sip") << QByteArray("WSS");
    }

    void sendsRegisterAsConfigured() {
        QFETCH(QString, url);
        QFETCH(QByteArray, viaTransport);
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings(url)));
        QCOMPARE(h.peer().url(), QUrl(url));
        h.peer().accept();
        const auto request = h.next("REGISTER");
        QVERIFY(request);
        // The request URI names the registrar's domain without a user; the account stands in From
        // and To.
        QCOMPARE(request->requestUri(), "sip:demo.merovox.test");
        const auto via = Via::parse(request->headerValues("Via").value(0));
        QVERIFY(via);
        QCOMPARE(via->transport, viaTransport);
        // A WebSocket client has no address that others could connect to, so Via and Contact carry
        // a name under .invalid, a domain reserved never to resolve.
        QVERIFY(via->host.endsWith(".invalid"));
        // SIP requires this prefix on a branch; it marks the value as unique to the transaction.
        QVERIFY(via->branch().startsWith("z9hG4bK"));
        const auto from = NameAddr::parse(request->header("From"));
        QCOMPARE(from->displayName, QStringLiteral("Alex Morgan"));
        QCOMPARE(from->uri.serialize(), "sip:201@demo.merovox.test");
        QVERIFY(!from->tag().isEmpty());
        QCOMPARE(NameAddr::parse(request->header("To"))->uri.serialize(), "sip:201@demo.merovox.test");
        const auto contact = NameAddr::parse(request->header("Contact"));
        QVERIFY(contact);
        // This stays ws in the wss row too: in a SIP URI the parameter names WebSocket as such,
        // secured or not.
        QCOMPARE(contact->uri.params.value("transport"), "ws");
        QVERIFY(contact->uri.host.endsWith(".invalid"));
        // The lifetime is asked for in two places, here and in the Expires header, and both must
        // say the same.
        QCOMPARE(contact->params.value("expires"), "300");
        // The id tells the registrar that a later registration comes from the same device.
        QCOMPARE(contact->params.value("+sip.instance"), "<" + h.agent.instanceId() + ">");
        QCOMPARE(request->header("Expires"), "300");
        QCOMPARE(request->header("User-Agent"), "Merovox MacOS v" + QByteArray(merovox::kVersion));
        QCOMPARE(request->header("Max-Forwards"), "70");
    }

    // The lifetime is taken from our own contact's parameter, else from the Expires header, else
    // from the 300 s that were requested. granted is the value that must win.
    void refreshesFiveSecondsBeforeTheGrantedExpiry_data() {
        QTest::addColumn<int>("contactExpires"); // -1: no parameter on our contact
        QTest::addColumn<QByteArray>("expiresHeader");
        QTest::addColumn<bool>("otherContactFirst");
        QTest::addColumn<int>("granted");
        // The header's 3600 must lose against 120, so the refresh is due after 115 s.
        QTest::newRow("our contact's parameter wins") << 120 << QByteArray("3600") << false << 120;
        QTest::newRow("another contact's parameter is not ours") << -1 << QByteArray("60") << true << 60;
        QTest::newRow("Expires header") << -1 << QByteArray("200") << false << 200;
        QTest::newRow("requested value") << -1 << QByteArray() << false << 300;
        // Five seconds before a lifetime of 3 s would lie in the past. With 10 s as the floor the
        // refresh goes out after 5 s.
        QTest::newRow("never below 10 seconds") << 3 << QByteArray() << false << 10;
    }

    void refreshesFiveSecondsBeforeTheGrantedExpiry() {
        QFETCH(int, contactExpires);
        QFETCH(QByteArray, expiresHeader);
        QFETCH(bool, otherContactFirst);
        QFETCH(int, granted);
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        const auto request = h.next("REGISTER");
        QVERIFY(request);
        SipMessage ok = answer(*request, 200);
        // A registrar lists every contact of the account, so another device's may come first. Its
        // 45 s must not be mistaken for ours.
        if (otherContactFirst)
            ok.addHeader("Contact", "<sip:someone@else.invalid;transport=ws>;expires=45");
        QByteArray ours = AgentHarness::ourContact(*request);
        if (contactExpires >= 0)
            ours += ";expires=" + QByteArray::number(contactExpires);
        ok.addHeader("Contact", ours);
        if (!expiresHeader.isEmpty())
            ok.addHeader("Expires", expiresHeader);
        h.peer().sendMessage(ok);

        QCOMPARE(h.registrationEvents.size(), 1);
        QCOMPARE(h.registrationEvents[0].kind, RegistrationEvent::Registered);
        QCOMPARE(h.registrationEvents[0].statusCode, 200);
        // For 120 s granted, nothing may be sent by 114,999 ms, and the refresh must be there at
        // 115,000 ms.
        h.clock.advance((granted - 5) * 1000 - 1);
        QVERIFY(!h.next("REGISTER"));
        h.clock.advance(1);
        const auto refresh = h.next("REGISTER");
        QVERIFY(refresh);
        // The refresh keeps the Call-ID and raises CSeq by one, which lets the registrar see it as
        // the successor of the first REGISTER.
        QCOMPARE(refresh->callId(), request->callId());
        QCOMPARE(refresh->cseq(), request->cseq() + 1);
    }

    // A plain 401 or 407 is a challenge with a new nonce. One with stale says that the nonce was
    // too old, not that the password was wrong, and so deserves another try.
    void answersDigestChallenges_data() {
        QTest::addColumn<QByteArrayList>("answers"); // what the registrar answers to each REGISTER in turn
        QTest::addColumn<int>("finalKind");
        QTest::addColumn<int>("finalStatus");
        QTest::newRow("accepted") << QByteArrayList{"401", "200"} << int(RegistrationEvent::Registered)
                                  << 200;
        // The second 401 is not stale, so the credentials themselves were refused and asking again
        // would not help.
        QTest::newRow("wrong password")
            << QByteArrayList{"401", "401"} << int(RegistrationEvent::RegistrationFailed) << 401;
        QTest::newRow("stale nonce") << QByteArrayList{"401", "401 stale", "200"}
                                     << int(RegistrationEvent::Registered) << 200;
        // Only one stale answer is forgiven; after a second the agent gives up, or a registrar
        // that calls every nonce stale would keep it busy forever.
        QTest::newRow("stale twice") << QByteArrayList{"401", "401 stale", "401 stale"}
                                     << int(RegistrationEvent::RegistrationFailed) << 401;
        QTest::newRow("proxy challenge, wrong password")
            << QByteArrayList{"407", "407"} << int(RegistrationEvent::RegistrationFailed) << 407;
    }

    void answersDigestChallenges() {
        QFETCH(QByteArrayList, answers);
        QFETCH(int, finalKind);
        QFETCH(int, finalStatus);
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        int nonce = 0;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            const auto request = h.next("REGISTER");
            QVERIFY2(request, "REGISTER expected");
            if (i > 0) {
                // A 407 is answered in Proxy-Authorization and a 401 in Authorization. The stale
                // entries count as 401 here.
                const bool proxy = answers[i - 1] == "407";
                const auto credentials =
                    AuthParams::parse(request->header(proxy ? "Proxy-Authorization" : "Authorization"));
                QVERIFY(credentials);
                QCOMPARE(credentials->value("username"), "201");
                // nonce still has the number of the previous challenge, as it is raised further
                // down. With 401, 401 stale, 200 the second REGISTER must use n1 and the third n2.
                QCOMPARE(credentials->value("nonce"), "n" + QByteArray::number(nonce));
            }
            const QByteArray next = answers[i];
            ++nonce;
            const QByteArray challenge = "Digest realm=\"demo.merovox.test\", qop=\"auth\", nonce=\"n" +
                                         QByteArray::number(nonce) + "\"" +
                                         (next.endsWith("stale") ? ", stale=true" : "");
            // The last branch takes the plain and the stale 401 alike; they differ only in the
            // challenge text.
            if (next == "200")
                h.peer().sendMessage(AgentHarness::registered(*request));
            else if (next == "407")
                h.peer().sendMessage(answer(*request, 407, {{"Proxy-Authenticate", challenge}}));
            else
                h.peer().sendMessage(answer(*request, 401, {{"WWW-Authenticate", challenge}}));
        }
        QVERIFY(!h.next("REGISTER")); // no endless loop
        // The challenges on the way are not reported: one event tells the outcome, however many
        // rounds it took.
        QCOMPARE(h.registrationEvents.size(), 1);
        QCOMPARE(int(h.registrationEvents.last().kind), finalKind);
        QCOMPARE(h.registrationEvents.last().statusCode, finalStatus);
    }

    // A retry makes sense only with a longer lifetime than the 300 s just refused. With 60, or no
    // value at all, the agent would repeat a request that had already failed.
    void retriesIntervalTooBriefWithMinExpires_data() {
        QTest::addColumn<QByteArray>("minExpires");
        QTest::addColumn<int>("retriedWith"); // 0: no retry, the failure is reported
        QTest::newRow("larger Min-Expires") << QByteArray("600") << 600;
        QTest::newRow("Min-Expires not above ours") << QByteArray("60") << 0;
        QTest::newRow("missing Min-Expires") << QByteArray() << 0;
    }

    void retriesIntervalTooBriefWithMinExpires() {
        QFETCH(QByteArray, minExpires);
        QFETCH(int, retriedWith);
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        const auto request = h.next("REGISTER");
        QVERIFY(request);
        QList<HeaderField> extra;
        // For the empty row the header is left out altogether, not sent without a value.
        if (!minExpires.isEmpty())
            extra.append({"Min-Expires", minExpires});
        h.peer().sendMessage(answer(*request, 423, extra));
        const auto retry = h.next("REGISTER");
        if (retriedWith == 0) {
            QVERIFY(!retry);
            QCOMPARE(h.registrationEvents.size(), 1);
            QCOMPARE(h.registrationEvents[0].kind, RegistrationEvent::RegistrationFailed);
            QCOMPARE(h.registrationEvents[0].statusCode, 423);
            return;
        }
        QVERIFY(retry);
        QCOMPARE(retry->header("Expires"), QByteArray::number(retriedWith));
        // While the retry is under way the 423 stays unreported, as the registration may still
        // succeed.
        QVERIFY(h.registrationEvents.isEmpty());
        h.peer().sendMessage(answer(*retry, 200));
        QCOMPARE(h.registrationEvents.size(), 1);
        // The answer names no lifetime, so the requested one counts, and that is now 600 and no
        // longer 300. The next timer must be due in 595,000 ms.
        QCOMPARE(h.clock.nextDueIn(), (retriedWith - 5) * 1000);
    }

    void ignoresProvisionalAndReportsFinalFailures_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("403") << 403;
        QTest::newRow("500 second device") << 500;
        QTest::newRow("503") << 503;
    }

    void ignoresProvisionalAndReportsFinalFailures() {
        QFETCH(int, status);
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        const auto request = h.next("REGISTER");
        QVERIFY(request);
        // A 100 only says that the request has arrived. It must neither be reported nor end the
        // wait for the final answer.
        h.peer().sendMessage(answer(*request, 100));
        QVERIFY(h.registrationEvents.isEmpty());
        h.peer().sendMessage(answer(*request, status));
        QCOMPARE(h.registrationEvents.size(), 1);
        QCOMPARE(h.registrationEvents[0].kind, RegistrationEvent::RegistrationFailed);
        QCOMPARE(h.registrationEvents[0].statusCode, status);
        QVERIFY(!h.agent.isRegistered());
    }

    void reportsTimeoutWhenTheRegistrarIsSilent() {
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        QVERIFY(h.next("REGISTER"));
        // Silence is a failure after 32 s and not a millisecond sooner. It is reported as 408
        // although no response came, so it reads like any other failed registration.
        h.clock.advance(32'000 - 1);
        QVERIFY(h.registrationEvents.isEmpty());
        h.clock.advance(1);
        QCOMPARE(h.registrationEvents.size(), 1);
        QCOMPARE(h.registrationEvents[0].kind, RegistrationEvent::RegistrationFailed);
        QCOMPARE(h.registrationEvents[0].statusCode, 408);
    }

    // Starting again while registered: the same settings keep the run, its connection and its registration (a
    // call arriving meanwhile would be lost); other settings, or a registration not through yet, start afresh.
    void startAgainKeepsAHealthyRegistration_data() {
        QTest::addColumn<bool>("registeredFirst");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same settings, registered") << true << QStringLiteral("merovox-demo") << true;
        QTest::newRow("another password") << true << QStringLiteral("changed") << false;
        QTest::newRow("same settings, still registering") << false << QStringLiteral("merovox-demo") << false;
    }

    void startAgainKeepsAHealthyRegistration() {
        QFETCH(bool, registeredFirst);
        QFETCH(QString, password);
        QFETCH(bool, kept);
        AgentHarness h;
        if (registeredFirst) {
            QVERIFY(h.startRegistered());
        } else {
            // The REGISTER is taken but left unanswered, so the agent is still registering when it
            // is started again.
            QVERIFY(h.agent.start(AgentHarness::settings()));
            h.peer().accept();
            QVERIFY(h.next("REGISTER"));
        }
        UaSettings again = AgentHarness::settings();
        again.password = password;
        QVERIFY(h.agent.start(again));
        // Counts the connections made: one if the run was kept, two if a new run opened its own.
        QCOMPARE(h.network.created(), kept ? 1 : 2);
        QCOMPARE(h.agent.isRegistered(), kept);
        if (kept) {
            // Nothing at all may have been sent, neither another REGISTER nor one that
            // unregisters.
            QCOMPARE(h.peer().takeMessage(), std::nullopt);
            QVERIFY(h.peer().isOpen());
        }
    }

    void stopUnregistersBeforeClosing() {
        AgentHarness h;
        QVERIFY(h.startRegistered());
        // Taken before stop, so that the checks below look at this very connection.
        auto* transport = &h.peer();
        // Drops the events of the start, so the counts below cover only what stop causes.
        h.transportEvents.clear();
        h.agent.stop();
        // The agent counts as stopped at once, although its connection stays open until the
        // unregistration is answered.
        QVERIFY(!h.agent.isRunning());
        const auto request = h.next("REGISTER");
        QVERIFY(request);
        // A lifetime of 0 asks the registrar to remove the contact. As in the first REGISTER,
        // header and contact parameter must agree.
        QCOMPARE(request->header("Expires"), "0");
        QCOMPARE(NameAddr::parse(request->header("Contact"))->params.value("expires"), "0");
        QVERIFY(transport->isOpen());
        // The disconnection may be reported only once it has happened, which is after the answer.
        QVERIFY(h.transportEvents.isEmpty());

        h.peer().sendMessage(answer(*request, 200));
        QCOMPARE(h.registrationEvents.last().kind, RegistrationEvent::Unregistered);
        QCOMPARE(h.registrationEvents.last().statusCode, 200);
        QVERIFY(!transport->isOpen());
        QCOMPARE(h.transportEvents.size(), 1);
        QCOMPARE(h.transportEvents[0].kind, TransportEvent::Disconnected);
        QCOMPARE(h.transportEvents[0].code, 0);
    }

    // The wait for the registrar is bounded: without an answer the connection closes after 2 s,
    // and the event has the same code 0 as after an answered stop.
    void stopClosesAfterTwoSecondsWithoutAnAnswer() {
        AgentHarness h;
        QVERIFY(h.startRegistered());
        auto* transport = &h.peer();
        h.agent.stop();
        QVERIFY(h.next("REGISTER"));
        h.clock.advance(1999);
        QVERIFY(transport->isOpen());
        h.clock.advance(1);
        QVERIFY(!transport->isOpen());
        QCOMPARE(h.transportEvents.last().code, 0);
    }

    // The connection was never accepted, so no REGISTER has gone out and there is nothing to undo
    // or wait for.
    void stopWhileConnectingClosesAtOnce() {
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.agent.stop();
        QVERIFY(!h.peer().openRequested());
        QCOMPARE(h.transportEvents.last().kind, TransportEvent::Disconnected);
        QCOMPARE(h.transportEvents.last().code, 0);
        // A timer left behind could still act for an agent that has been stopped.
        QCOMPARE(h.clock.pendingTimers(), 0);
    }

    // A REGISTER already sent can still succeed after stop. Closing at once could leave the
    // registrar with a contact nobody answers, so the agent waits for the result and then takes
    // the registration back.
    void registrationCompletingDuringStopIsUndone() {
        AgentHarness h;
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        const auto request = h.next("REGISTER");
        QVERIFY(request);
        h.agent.stop();
        QVERIFY(h.peer().isOpen()); // the REGISTER is still pending
        h.peer().sendMessage(AgentHarness::registered(*request));
        // The late success is followed by a REGISTER of its own with lifetime 0, and only the
        // answer to that one closes the connection.
        const auto unregister = h.next("REGISTER");
        QVERIFY(unregister);
        QCOMPARE(unregister->header("Expires"), "0");
        h.peer().sendMessage(merovox::sipua::testing::answer(*unregister, 200));
        QVERIFY(!h.peer().isOpen());
    }

    void reRegistersAfterReconnecting() {
        AgentHarness h;
        QVERIFY(h.startRegistered());
        h.registrationEvents.clear();
        // The connection ends without stop being called, so the agent has to open it again by
        // itself.
        h.peer().drop(1002);
        QCOMPARE(h.registrationEvents.size(), 1);
        // Losing the connection counts as losing the registration: calls could no longer arrive
        // over it.
        QCOMPARE(h.registrationEvents[0].kind, RegistrationEvent::Unregistered);
        // Goes straight to the next timer, so the test does not depend on how long the agent waits
        // before it connects again.
        h.clock.advance(h.clock.nextDueIn());
        QVERIFY(h.peer().openRequested());
        h.peer().accept();
        // The old registration is not taken up again; a new REGISTER must go out on the new
        // connection and be accepted.
        const auto request = h.next("REGISTER");
        QVERIFY(request);
        h.peer().sendMessage(AgentHarness::registered(*request));
        QCOMPARE(h.registrationEvents.last().kind, RegistrationEvent::Registered);
    }
};

QTEST_GUILESS_MAIN(RegistrationTest)
#include "tst_registration.moc"
