// The subscriptions of watched lines (dialog and registration event packages) on the manual clock against a
// scripted notifier: what goes out, how the states follow the NOTIFYs, refreshes, refusals, terminations,
// reconnection and sign-out.
#include "agentharness.h"

#include <QTest>
#include <sipua/internal/headerparams.h>
#include <sipua/internal/linewatch.h>
#include <sipua/internal/subscription.h>

using namespace merovox::sipua;
using merovox::sipua::testing::answer;

namespace {

QByteArray dialogInfo(int version, const QByteArray& state = {}) {
    QByteArray body = "<?xml version=\"1.0\"?><dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"" +
                      QByteArray::number(version) + "\" state=\"full\" entity=\"sip:901@demo.merovox.test\">";
    if (!state.isEmpty())
        body += "<dialog id=\"d1\" direction=\"recipient\"><state>" + state + "</state></dialog>";
    return body + "</dialog-info>";
}

QByteArray regInfo(int version, const QByteArray& state) {
    return "<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" version=\"" + QByteArray::number(version) +
           "\" state=\"full\"><registration aor=\"sip:901@demo.merovox.test\" id=\"r1\" state=\"" + state +
           "\"/></reginfo>";
}

// A user agent registered on a scripted PBX that also plays the presence server.
class LineHarness : public AgentHarness {
public:
    QList<std::pair<QString, LineState>> changes;
    int notifyCseq = 1;

    LineHarness() {
        QObject::connect(&agent, &UserAgent::lineStateChanged,
                         [this](const QString& line, LineState state) { changes.append({line, state}); });
    }

    LineState last(const QString& line = QStringLiteral("901")) const { return agent.lineState(line); }

    // The next SUBSCRIBE of that event package the agent sent; others wait for their turn.
    std::optional<SipMessage> nextSubscribe(const QByteArray& event = "dialog") {
        drain();
        for (qsizetype i = 0; i < m_requests.size(); ++i)
            if (m_requests[i].method() == "SUBSCRIBE" && m_requests[i].header("Event") == event)
                return m_requests.takeAt(i);
        return std::nullopt;
    }

    // The next request the agent sent, whatever it is.
    std::optional<SipMessage> nextRequest() {
        drain();
        if (m_requests.isEmpty())
            return std::nullopt;
        return m_requests.takeFirst();
    }

    void forgetSent() {
        drain();
        m_requests.clear();
    }

    // The 200 for a SUBSCRIBE, granting `expires`.
    void accept(const SipMessage& subscribe, int expires = 600) {
        peer().sendMessage(answer(subscribe, 200,
                                  {{"Expires", QByteArray::number(expires)},
                                   {"Contact", "<sip:presence@127.0.0.1:5066;transport=ws>"}}));
    }

    // A NOTIFY in the subscription `subscribe` made; returns the agent's answer.
    std::optional<SipMessage> notify(const SipMessage& subscribe, const QByteArray& subscriptionState,
                                     const QByteArray& body = {}, const QByteArray& event = "dialog") {
        SipMessage request = SipMessage::request("NOTIFY", ourContact(subscribe).mid(1).chopped(1));
        request.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5066;branch=z9hG4bKn" + QByteArray::number(notifyCseq));
        request.addHeader("From", subscribe.header("To") + ";tag=peer-tag");
        request.addHeader("To", subscribe.header("From"));
        request.addHeader("Call-ID", subscribe.callId());
        request.addHeader("CSeq", QByteArray::number(notifyCseq++) + " NOTIFY");
        request.addHeader("Contact", "<sip:presence@127.0.0.1:5066;transport=ws>");
        request.addHeader("Event", event);
        request.addHeader("Subscription-State", subscriptionState);
        if (!body.isEmpty())
            request.setBody(body, event == "reg" ? "application/reginfo+xml" : "application/dialog-info+xml");
        drain();
        m_responses.clear();
        peer().sendMessage(request);
        drain();
        if (m_responses.isEmpty())
            return std::nullopt;
        return m_responses.takeLast();
    }

    // Registered, watching 901, both its SUBSCRIBEs accepted, 901 registered and its first dialog state
    // notified; returns the dialog SUBSCRIBE.
    std::optional<SipMessage> watchingEcho(const QByteArray& state = {}) {
        agent.setWatchedLines({QStringLiteral("901")});
        if (!startRegistered())
            return std::nullopt;
        auto subscribe = nextSubscribe("dialog");
        registration = nextSubscribe("reg");
        if (!subscribe || !registration)
            return std::nullopt;
        accept(*subscribe);
        accept(*registration);
        notify(*registration, "active;expires=600", regInfo(0, "active"), "reg");
        notify(*subscribe, "active;expires=600", dialogInfo(0, state));
        forgetSent();
        return subscribe;
    }

    std::optional<SipMessage> registration; // the reg SUBSCRIBE of watchingEcho

private:
    void drain() {
        while (auto message = peer().takeMessage())
            (message->isResponse() ? m_responses : m_requests).append(*message);
    }

    QList<SipMessage> m_requests;
    QList<SipMessage> m_responses;
};

} // namespace

class SubscriptionsTest : public QObject {
    Q_OBJECT
private slots:
    void subscribesOnceRegisteredAndFollowsTheLine() {
        LineHarness h;
        h.agent.setWatchedLines({QStringLiteral("901")});
        QVERIFY(h.agent.start(AgentHarness::settings()));
        h.peer().accept();
        const auto registerRequest = h.next("REGISTER");
        QVERIFY(registerRequest);
        QVERIFY(!h.nextSubscribe()); // nothing before the registration
        h.peer().sendMessage(AgentHarness::registered(*registerRequest));
        const auto subscribe = h.nextSubscribe();
        QVERIFY(subscribe);
        QCOMPARE(subscribe->requestUri(), "sip:901@demo.merovox.test");
        QCOMPARE(NameAddr::parse(subscribe->header("To"))->uri.serialize(), "sip:901@demo.merovox.test");
        QCOMPARE(subscribe->header("Event"), "dialog");
        QCOMPARE(subscribe->header("Accept"), "application/dialog-info+xml");
        QCOMPARE(subscribe->header("Expires"), "600");
        QVERIFY(subscribe->header("Contact").contains(".invalid;transport=ws"));
        QVERIFY(!subscribe->fromTag().isEmpty());

        h.accept(*subscribe);
        QCOMPARE(h.last(), LineState::Unknown);
        for (const auto& [body, state] : {std::pair{dialogInfo(0), LineState::Idle},
                                          std::pair{dialogInfo(1, "early"), LineState::Ringing},
                                          std::pair{dialogInfo(2, "confirmed"), LineState::OnCall},
                                          std::pair{dialogInfo(1), LineState::OnCall}, // an older document
                                          std::pair{dialogInfo(3, "terminated"), LineState::Idle}}) {
            const auto response = h.notify(*subscribe, "active;expires=590", body);
            QVERIFY(response);
            QCOMPARE(response->statusCode(), 200);
            QCOMPARE(h.last(), state);
        }
        QCOMPARE(h.changes.size(), 4);
    }

    void refreshesInTheDialogBeforeTheGrantedExpiry() {
        LineHarness h;
        h.agent.setWatchedLines({QStringLiteral("901")});
        QVERIFY(h.startRegistered());
        const auto subscribe = h.nextSubscribe();
        QVERIFY(subscribe);
        h.accept(*subscribe, 120);
        h.clock.advance(104'000);
        QVERIFY(!h.nextSubscribe());
        h.clock.advance(1'000);
        const auto refresh = h.nextSubscribe();
        QVERIFY(refresh);
        QCOMPARE(refresh->requestUri(), "sip:presence@127.0.0.1:5066;transport=ws"); // the notifier's Contact
        QCOMPARE(refresh->callId(), subscribe->callId());
        QCOMPARE(refresh->fromTag(), subscribe->fromTag());
        QCOMPARE(refresh->toTag(), "peer-tag");
        QCOMPARE(refresh->cseq(), subscribe->cseq() + 1);
        QCOMPARE(refresh->header("Expires"), "600");
    }

    void aNotifyAheadOfTheAnswerMakesTheDialog() {
        LineHarness h;
        h.agent.setWatchedLines({QStringLiteral("901")});
        QVERIFY(h.startRegistered());
        const auto subscribe = h.nextSubscribe();
        QVERIFY(subscribe);
        const auto response = h.notify(*subscribe, "active;expires=60", dialogInfo(0, "confirmed"));
        QCOMPARE(response->statusCode(), 200);
        QCOMPARE(h.last(), LineState::OnCall);
        h.accept(*subscribe, 60);
        h.clock.advance(45'000);
        const auto refresh = h.nextSubscribe();
        QVERIFY(refresh);
        QCOMPARE(refresh->toTag(), "peer-tag");
    }

    void refusalsOfTheFirstSubscribe_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("againAfterSeconds"); // -1: never
        QTest::newRow("no such package") << 489 << QByteArray() << -1;
        QTest::newRow("no such line") << 404 << QByteArray() << -1;
        QTest::newRow("forbidden") << 403 << QByteArray() << -1;
        QTest::newRow("server unavailable") << 503 << QByteArray() << Subscription::kRetrySeconds;
        QTest::newRow("unavailable, with Retry-After") << 503 << QByteArray("5") << 5;
        QTest::newRow("timed out") << 408 << QByteArray() << Subscription::kRetrySeconds;
    }

    void refusalsOfTheFirstSubscribe() {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, againAfterSeconds);
        LineHarness h;
        h.agent.setWatchedLines({QStringLiteral("901")});
        QVERIFY(h.startRegistered());
        const auto subscribe = h.nextSubscribe();
        QVERIFY(subscribe);
        QList<HeaderField> extra;
        if (!retryAfter.isEmpty())
            extra.append({"Retry-After", retryAfter});
        h.peer().sendMessage(answer(*subscribe, status, extra));
        QCOMPARE(h.last(), LineState::Unknown);
        if (againAfterSeconds < 0) {
            h.clock.advance(qint64(Subscription::kMaxRetrySeconds) * 1000);
            QVERIFY(!h.nextSubscribe());
            return;
        }
        h.clock.advance(qint64(againAfterSeconds) * 1000 - 1);
        QVERIFY(!h.nextSubscribe());
        h.clock.advance(1);
        const auto again = h.nextSubscribe();
        QVERIFY(again);
        QVERIFY(again->callId() != subscribe->callId());
        QVERIFY(again->toTag().isEmpty());
    }

    void answersChallengesAndMinExpires() {
        LineHarness h;
        h.agent.setWatchedLines({QStringLiteral("901")});
        QVERIFY(h.startRegistered());
        const auto subscribe = h.nextSubscribe();
        QVERIFY(subscribe);
        h.peer().sendMessage(answer(*subscribe, 407,
                                    {{"Proxy-Authenticate", R"(Digest realm="demo.merovox.test", nonce="n1")"}}));
        const auto authorized = h.nextSubscribe();
        QVERIFY(authorized);
        QVERIFY(authorized->header("Proxy-Authorization").contains(R"(uri="sip:901@demo.merovox.test")"));
        QCOMPARE(authorized->cseq(), subscribe->cseq() + 1);
        QCOMPARE(authorized->callId(), subscribe->callId());
        h.peer().sendMessage(answer(*authorized, 423, {{"Min-Expires", "900"}}));
        const auto longer = h.nextSubscribe();
        QVERIFY(longer);
        QCOMPARE(longer->header("Expires"), "900");
    }

    void aChallengeOfAStrangeRealmGetsNoCredentials() {
        LineHarness h;
        h.agent.setWatchedLines({QStringLiteral("901")});
        QVERIFY(h.startRegistered());
        const auto subscribe = h.nextSubscribe();
        QVERIFY(subscribe);
        h.peer().sendMessage(
            answer(*subscribe, 407, {{"Proxy-Authenticate", R"(Digest realm="elsewhere.test", nonce="n1")"}}));
        QVERIFY(!h.nextSubscribe());
    }

    // What the notifier's terminated NOTIFY makes of the subscription, after it has lasted a while.
    void terminations_data() {
        QTest::addColumn<QByteArray>("subscriptionState");
        QTest::addColumn<int>("againAfterSeconds"); // -1: never
        QTest::newRow("deactivated") << QByteArray("terminated;reason=deactivated") << 0;
        QTest::newRow("timeout") << QByteArray("terminated;reason=timeout") << 0;
        QTest::newRow("no reason") << QByteArray("terminated") << 0;
        QTest::newRow("probation with retry-after") << QByteArray("terminated;reason=probation;retry-after=20") << 20;
        QTest::newRow("giveup") << QByteArray("terminated;reason=giveup") << Subscription::kRetrySeconds;
        QTest::newRow("rejected") << QByteArray("terminated;reason=rejected") << -1;
        QTest::newRow("noresource") << QByteArray("terminated;reason=noresource") << -1;
    }

    void terminations() {
        QFETCH(QByteArray, subscriptionState);
        QFETCH(int, againAfterSeconds);
        LineHarness h;
        const auto subscribe = h.watchingEcho("confirmed");
        QVERIFY(subscribe);
        QCOMPARE(h.last(), LineState::OnCall);
        h.clock.advance(60'000);
        const auto response = h.notify(*subscribe, subscriptionState);
        QCOMPARE(response->statusCode(), 200);
        QCOMPARE(h.last(), LineState::Unknown);
        if (againAfterSeconds < 0) {
            h.clock.advance(qint64(Subscription::kMaxRetrySeconds) * 1000);
            QVERIFY(!h.nextSubscribe());
            return;
        }
        if (againAfterSeconds > 0) {
            QVERIFY(!h.nextSubscribe());
            h.clock.advance(qint64(againAfterSeconds) * 1000);
        }
        const auto again = h.nextSubscribe();
        QVERIFY(again);
        QVERIFY(again->callId() != subscribe->callId());
        QVERIFY(again->toTag().isEmpty());
    }

    void aNotifierEndingEverySubscriptionAtOnceIsNotAskedInALoop() {
        LineHarness h;
        const auto subscribe = h.watchingEcho();
        QVERIFY(subscribe);
        h.notify(*subscribe, "terminated;reason=deactivated");
        QVERIFY(!h.nextSubscribe());
        h.clock.advance(qint64(Subscription::kRetrySeconds) * 1000);
        QVERIFY(h.nextSubscribe());
    }

    void aRefreshTheNotifierForgotStartsANewSubscription() {
        LineHarness h;
        const auto subscribe = h.watchingEcho();
        QVERIFY(subscribe);
        h.clock.advance(600'000);
        const auto refresh = h.nextSubscribe();
        QVERIFY(refresh);
        QCOMPARE(refresh->toTag(), "peer-tag");
        h.peer().sendMessage(answer(*refresh, 481));
        const auto again = h.nextSubscribe();
        QVERIFY(again);
        QVERIFY(again->toTag().isEmpty());
        QVERIFY(again->callId() != subscribe->callId());
    }

    void strayAndDisorderedNotifies() {
        LineHarness h;
        const auto subscribe = h.watchingEcho("confirmed");
        QVERIFY(subscribe);
        // A NOTIFY of a subscription nobody made.
        SipMessage stranger = *subscribe;
        stranger.setHeader("Call-ID", "not-ours");
        QCOMPARE(h.notify(stranger, "active", dialogInfo(5))->statusCode(), 481);
        // An older CSeq than the last NOTIFY's.
        h.notifyCseq = 1;
        QCOMPARE(h.notify(*subscribe, "active", dialogInfo(5))->statusCode(), 500);
        // Without Subscription-State.
        QCOMPARE(h.notify(*subscribe, {}, dialogInfo(6))->statusCode(), 400);
        // Another package in the same dialog.
        QCOMPARE(h.notify(*subscribe, "active", dialogInfo(7), "presence")->statusCode(), 481);
        // A body that cannot be read changes nothing.
        QCOMPARE(h.notify(*subscribe, "active", "<dialog-info")->statusCode(), 200);
        QCOMPARE(h.last(), LineState::OnCall);
    }

    void aPartialDocumentAfterAGapAsksForTheFullState() {
        LineHarness h;
        const auto subscribe = h.watchingEcho();
        QVERIFY(subscribe);
        h.forgetSent();
        const QByteArray partial = "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"4\" "
                                   "state=\"partial\"><dialog id=\"x\"><state>early</state></dialog></dialog-info>";
        h.notify(*subscribe, "active", partial);
        QCOMPARE(h.last(), LineState::Idle);
        const auto refresh = h.nextSubscribe();
        QVERIFY(refresh);
        QCOMPARE(refresh->toTag(), "peer-tag");
    }

    void subscribesAgainAfterTheConnectionComesBack() {
        LineHarness h;
        const auto subscribe = h.watchingEcho("confirmed");
        QVERIFY(subscribe);
        h.peer().drop(1002);
        QCOMPARE(h.last(), LineState::Unknown);
        h.clock.advance(h.clock.nextDueIn());
        h.peer().accept();
        const auto registerRequest = h.next("REGISTER");
        QVERIFY(registerRequest);
        QVERIFY(!h.nextSubscribe());
        h.peer().sendMessage(AgentHarness::registered(*registerRequest));
        const auto again = h.nextSubscribe();
        QVERIFY(again);
        QVERIFY(again->toTag().isEmpty());
        QVERIFY(again->callId() != subscribe->callId());
    }

    void signingOutEndsTheSubscriptionsBeforeTheRegistration() {
        LineHarness h;
        const auto subscribe = h.watchingEcho("early");
        QVERIFY(subscribe);
        h.agent.stop();
        QCOMPARE(h.last(), LineState::Unknown);
        for (const QByteArray event : {"dialog", "reg"}) {
            const auto ending = h.nextRequest();
            QVERIFY(ending);
            QCOMPARE(ending->method(), "SUBSCRIBE");
            QCOMPARE(ending->header("Event"), event);
            QCOMPARE(ending->header("Expires"), "0");
            QCOMPARE(ending->toTag(), "peer-tag");
        }
        const auto unregister = h.nextRequest();
        QVERIFY(unregister);
        QCOMPARE(unregister->method(), "REGISTER");
        QCOMPARE(unregister->header("Expires"), "0");
    }

    void manyLinesAreSubscribedAFewAtATime() {
        LineHarness h;
        QStringList lines;
        for (int i = 0; i < 20; ++i)
            lines.append(QString::number(1000 + i));
        h.agent.setWatchedLines(lines);
        QVERIFY(h.startRegistered());
        // Both packages of the first four lines.
        QList<SipMessage> dialogs;
        QList<SipMessage> registrations;
        while (auto subscribe = h.nextSubscribe("dialog"))
            dialogs.append(*subscribe);
        while (auto subscribe = h.nextSubscribe("reg"))
            registrations.append(*subscribe);
        QCOMPARE(dialogs.size(), LineWatch::kConcurrentSubscribes / 2);
        QCOMPARE(registrations.size(), LineWatch::kConcurrentSubscribes / 2);
        QCOMPARE(dialogs.last().requestUri(), "sip:1003@demo.merovox.test");
        h.accept(dialogs[0]);
        const auto fifth = h.nextSubscribe("dialog");
        QVERIFY(fifth);
        QCOMPARE(fifth->requestUri(), "sip:1004@demo.merovox.test");
        QVERIFY(!h.nextRequest());
        // A refusal frees a place too.
        h.peer().sendMessage(answer(registrations[1], 404));
        QCOMPARE(h.nextSubscribe("reg")->requestUri(), "sip:1004@demo.merovox.test");
    }

    // The line state from what the registration and dialog packages say.
    void registrationAndDialogsTogether_data() {
        QTest::addColumn<QByteArray>("registration"); // the registration's state; "": empty NOTIFY, "-": none
        QTest::addColumn<QByteArray>("dialog");       // the dialog's state; "-": no document, "": no dialog
        QTest::addColumn<LineState>("expected");
        QTest::newRow("registered, no call") << QByteArray("active") << QByteArray() << LineState::Idle;
        QTest::newRow("registered, ringing") << QByteArray("active") << QByteArray("early") << LineState::Ringing;
        QTest::newRow("registered, on a call") << QByteArray("active") << QByteArray("confirmed")
                                               << LineState::OnCall;
        QTest::newRow("not registered") << QByteArray("terminated") << QByteArray() << LineState::Offline;
        QTest::newRow("never registered") << QByteArray("init") << QByteArray("-") << LineState::Offline;
        QTest::newRow("registered, empty NOTIFYs") << QByteArray("active") << QByteArray("-") << LineState::Idle;
        QTest::newRow("the registrar knows no registration")
            << QByteArray() << QByteArray("confirmed") << LineState::Offline;
        QTest::newRow("no registration, empty NOTIFYs") << QByteArray() << QByteArray("-") << LineState::Offline;
        QTest::newRow("no word from the registrar yet") << QByteArray("-") << QByteArray("confirmed")
                                                        << LineState::OnCall;
        QTest::newRow("no word from anyone yet") << QByteArray("-") << QByteArray("-") << LineState::Unknown;
    }

    void registrationAndDialogsTogether() {
        QFETCH(QByteArray, registration);
        QFETCH(QByteArray, dialog);
        QFETCH(LineState, expected);
        LineHarness h;
        h.agent.setWatchedLines({QStringLiteral("901")});
        QVERIFY(h.startRegistered());
        const auto dialogs = h.nextSubscribe("dialog");
        const auto registrations = h.nextSubscribe("reg");
        QVERIFY(dialogs && registrations);
        h.accept(*dialogs);
        h.accept(*registrations);
        if (registration != "-")
            h.notify(*registrations, "active", registration.isEmpty() ? QByteArray() : regInfo(0, registration),
                     "reg");
        h.notify(*dialogs, "active", dialog == "-" ? QByteArray() : dialogInfo(0, dialog));
        QCOMPARE(h.last(), expected);
    }

    void aColleagueSigningOutGoesOffline() {
        LineHarness h;
        const auto subscribe = h.watchingEcho("confirmed");
        QVERIFY(subscribe);
        QCOMPARE(h.last(), LineState::OnCall);
        h.notify(*h.registration, "active", regInfo(1, "terminated"), "reg");
        QCOMPARE(h.last(), LineState::Offline);
        h.notify(*h.registration, "active", regInfo(2, "active"), "reg");
        QCOMPARE(h.last(), LineState::OnCall);
    }

    void aLineNoLongerWatchedIsUnsubscribed() {
        LineHarness h;
        const auto subscribe = h.watchingEcho("confirmed");
        QVERIFY(subscribe);
        h.forgetSent();
        h.agent.setWatchedLines({QStringLiteral("902")});
        QCOMPARE(h.last(), LineState::Unknown);
        const auto ending = h.nextSubscribe();
        QVERIFY(ending);
        QCOMPARE(ending->header("Expires"), "0");
        QCOMPARE(ending->callId(), subscribe->callId());
        const auto other = h.nextSubscribe();
        QVERIFY(other);
        QCOMPARE(other->requestUri(), "sip:902@demo.merovox.test");
    }
};

QTEST_GUILESS_MAIN(SubscriptionsTest)
#include "tst_subscriptions.moc"
