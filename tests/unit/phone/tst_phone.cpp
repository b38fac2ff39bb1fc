// The program's SIP account on an agent with a manual clock and a scripted server: starting from the signed-in
// user with failover, calls from the stored microphone, the connection handling with its server switch, the
// reachability watch, and the forced logout of a device whose session was taken over.

#include "account/singledeviceguard.h"
#include "agentharness.h"
#include "core/preferences.h"
#include "scratchpreferences.h"
#include "phone/connectionhandler.h"
#include "phone/connectionindicator.h"
#include "phone/networkreachability.h"
#include "phone/reachabilitywatch.h"
#include "phone/sipaccount.h"

#include <QSignalSpy>
#include <QTest>
#include <merovox/version.h>
#include <sipua/call.h>
#include <sipua/internal/parser.h>
#include <sipua/testing/fakemedia.h>

using namespace merovox;
using sipua::testing::answer;

// The table of startChoosesTheServer carries optional strings, and QTest keeps column values by
// metatype, so this type has to be declared before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kPrimary = QStringLiteral("wss://primary.pbx.test:5066");
const QString kFailover = QStringLiteral("wss://failover.pbx.test:5076");

// Passing std::nullopt for a server leaves that field absent, which is how the tests describe a
// user with one server or none. The other fields are fixed, so two calls with the same servers
// give equal users; startingAgainWhileRegistered and the tests that check account settings depend
// on those values.
User member(std::optional<QString> primary = kPrimary, std::optional<QString> failover = kFailover) {
    User user;
    user.username = QStringLiteral("201");
    user.realm = QStringLiteral("demo.merovox.test");
    user.full_name = QStringLiteral("Alex Morgan");
    user.password = QStringLiteral("merovox-demo");
    user.server_url = primary;
    user.server_failover = failover;
    return user;
}

// The network as the watch sees it, driven by the test.
class ScriptedNetworkState final : public NetworkReachability {
public:
    bool link = true;
    bool resolves = true;
    // Hosts in the order they were asked for, so a test can tell that no lookup happened as well
    // as which name was used.
    QList<QString> lookedUp;

    bool hasLink() const override { return link; }
    // The answer is given before this call returns, so the outcome of a probe can be checked on
    // the line after start() or setLink(), without an event loop.
    void lookUpHost(const QString& host, std::function<void(bool)> done) override {
        lookedUp.append(host);
        done(resolves);
    }
    // The field changes before the signal goes out, so a slot that asks hasLink() already sees the
    // new state. The signal is sent even when the value stays the same, which
    // restartWaitsForTheLastCallWhileRegistered uses to cause a second probe.
    void setLink(bool up) {
        link = up;
        emit linkChanged(up);
    }
};

// The parser's result is dereferenced without a check, so the text has to be a complete message
// that the parser accepts.
sipua::SipMessage parsed(const QByteArray& text) {
    return *sipua::parseMessage(text);
}

// The event line is a whole header line without its line end, so a row can change the header's
// name as well as its value. A non-empty toTag adds ";tag=..." to the To header, which marks the
// request as belonging to a dialog. The body is "check-sync" whatever the headers say, so a check
// that looked at the body would fail the negative rows.
QByteArray notifyFrame(const QByteArray& eventLine, const QByteArray& toTag = {}) {
    return "NOTIFY sip:201@abc.invalid;transport=ws SIP/2.0\r\n"
           "Via: SIP/2.0/WS 127.0.0.1:5066;branch=z9hG4bKn1\r\n"
           "From: <sip:pbx@demo.merovox.test>;tag=pbx1\r\n"
           "To: <sip:201@demo.merovox.test>" +
           (toTag.isEmpty() ? QByteArray() : ";tag=" + toTag) +
           "\r\n"
           "Call-ID: notify-1\r\nCSeq: 1 NOTIFY\r\n" +
           eventLine +
           "\r\n"
           "Subscription-State: terminated;reason=deactivated\r\n"
           "Content-Type: text/plain\r\nContent-Length: 10\r\n\r\ncheck-sync";
}

} // namespace

// Runs each test on a fresh set of objects from init(), with time and server replies supplied by
// the test itself. Saving a user starts the agent, peer() gives the transport it is using, and
// accept, refuse, drop or an answer on that transport drives the next step. Waiting is done by
// advancing the harness clock, so back-off and refresh times take no real time. The account,
// agent, media factory and preferences refer to one another, so the order in which init() builds
// them and cleanup() releases them matters.
class PhoneTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<AgentHarness> m_harness;
    std::unique_ptr<sipua::testing::FakeMediaFactory> m_media;
    std::unique_ptr<SipAccount> m_account;
    std::unique_ptr<ConnectionIndicator> m_indicator;
    // Constraints of each capture request, recorded before the outcome is decided, so failed
    // captures are counted too.
    QList<QVariantMap> m_captures;
    // Read at the moment of a capture, so a test may set it after the account has been built.
    bool m_captureFails = false;

    sipua::UserAgent& agent() { return m_harness->agent; }
    // Looks up the current transport on each call. After a switch or restart it gives the new one,
    // while a reference taken earlier still points to the old one.
    sipua::testing::ScriptedTransport& peer() { return m_harness->peer(); }

    // Connects the current transport and answers its REGISTER with `status`.
    void answerRegister(int status) {
        // The first registration arrives on a transport that still has to be accepted, while a
        // refresh arrives on one that is already open, so the helper serves both.
        if (!peer().isOpen())
            peer().accept();
        const auto request = m_harness->next("REGISTER");
        // A failed check returns from this helper alone; the calling test continues with its next
        // line.
        QVERIFY(request);
        // Status 200 uses the harness's registration reply; other codes, 202 among them, go out as
        // a plain answer.
        peer().sendMessage(status == 200 ? AgentHarness::registered(*request) : answer(*request, status));
    }

    // The calls the agent announced while `action` ran.
    template <typename Action> QList<sipua::Call*> announcedCalls(Action action) {
        QList<sipua::Call*> calls;
        const auto connection = connect(&agent(), &sipua::UserAgent::callEvent,
                                        [&calls](sipua::Call* call, const sipua::CallEvent& event) {
                                            // A call can report further events while the action
                                            // runs, so filtering on its initiation keeps it from
                                            // being listed twice.
                                            if (event.kind == sipua::CallEvent::CallInitiation)
                                                calls.append(call);
                                        });
        action();
        // The lambda holds a reference to the local list, so the connection must be cut before
        // this function returns.
        disconnect(connection);
        return calls;
    }

    // Returns null when no call was announced. The pointer is borrowed and must not be deleted by
    // the test.
    sipua::Call* placeCall() {
        const auto calls = announcedCalls([this] { m_account->handleCall(QStringLiteral("202")); });
        return calls.isEmpty() ? nullptr : calls.first();
    }

private slots:
    void init() {
        m_preferences = std::make_unique<testing::ScratchPreferences>(QStringLiteral("merovox-test-phone"));
        // The fixture goes on only if open() returns an empty or false result.
        QVERIFY(!m_preferences->open());
        m_harness = std::make_unique<AgentHarness>();
        // The media shares the harness's clock, so the harness must exist first and one advance
        // moves both.
        m_media = std::make_unique<sipua::testing::FakeMediaFactory>(&m_harness->clock);
        agent().setMediaFactory(m_media.get());
        m_captures.clear();
        m_captureFails = false;
        // The lambda stands in for the microphone. A null stream means the capture failed;
        // otherwise a fake stream is handed over.
        m_account = std::make_unique<SipAccount>(agent(), *m_preferences, [this](const QVariantMap& constraints) {
            m_captures.append(constraints);
            return m_captureFails ? nullptr : std::make_shared<sipua::testing::FakeStream>();
        });
        m_indicator = std::make_unique<ConnectionIndicator>(*m_preferences);
    }

    // Users go before what they use: the account before the harness that owns its agent, and the
    // harness before the media factory, because the agent was given a raw pointer to that factory.
    // The preferences go last, after the account and the indicator that were built on them.
    void cleanup() {
        m_account.reset();
        m_harness.reset();
        m_media.reset();
        m_indicator.reset();
        m_preferences.reset();
    }

    void startChoosesTheServer_data() {
        QTest::addColumn<std::optional<QString>>("primary");
        QTest::addColumn<std::optional<QString>>("failover");
        QTest::addColumn<QString>("expected"); // empty: not started
        const std::optional<QString> none;
        QTest::newRow("both") << std::optional(kPrimary) << std::optional(kFailover) << kPrimary;
        QTest::newRow("failover only") << none << std::optional(kFailover) << kFailover;
        QTest::newRow("primary only") << std::optional(kPrimary) << none << kPrimary;
        // The URL is present but has the wrong scheme, so it has to be passed over just like a
        // missing one.
        QTest::newRow("primary not a WebSocket URL")
            << std::optional(QStringLiteral("https://primary.pbx.test")) << std::optional(kFailover) << kFailover;
        QTest::newRow("neither") << none << none << QString();
        QTest::newRow("bad primary, no failover")
            << std::optional(QStringLiteral("pbx.test")) << none << QString();
    }

    void startChoosesTheServer() {
        QFETCH(std::optional<QString>, primary);
        QFETCH(std::optional<QString>, failover);
        QFETCH(QString, expected);
        m_account->handleSave(member(primary, failover));
        // Starting takes effect inside handleSave: the agent counts as running before the
        // transport has been accepted.
        QCOMPARE(agent().isRunning(), !expected.isEmpty());
        if (expected.isEmpty())
            return;
        QCOMPARE(peer().url(), QUrl(expected));
        QCOMPARE(m_account->settings().webSocketUrl, QUrl(expected));
    }

    void startSetsTheAccount() {
        m_account->handleSave(member());
        const sipua::UaSettings& settings = agent().settings();
        QCOMPARE(settings.uri, QStringLiteral("201@demo.merovox.test"));
        QCOMPARE(settings.authorizationUser, QStringLiteral("201"));
        QCOMPARE(settings.password, QStringLiteral("merovox-demo"));
        QCOMPARE(settings.displayName, QStringLiteral("Alex Morgan"));
        // In seconds. connectionEvents depends on this value: it advances to 295 s, which is 5 s
        // before this registration runs out.
        QCOMPARE(settings.registerExpires, 300);
        QCOMPARE(settings.dtmfMode, sipua::DtmfMode::Rfc2833);
        QVERIFY(settings.extraWebSocketHeaders.isEmpty());
        QCOMPARE(settings.userAgent, QStringLiteral("Merovox MacOS v") + QLatin1String(kVersion));
        peer().accept();
        const auto request = m_harness->next("REGISTER");
        QVERIFY(request);
        QCOMPARE(request->header("User-Agent"), "Merovox MacOS v" + QByteArray(kVersion));
        // A prefix is compared because the From header goes on with a tag after the address.
        QVERIFY(request->header("From").startsWith("\"Alex Morgan\" <sip:201@demo.merovox.test>"));
    }

    void captureConstraints_data() {
        QTest::addColumn<QVariant>("storedId");
        QTest::addColumn<QVariant>("audio");
        QTest::newRow("no microphone stored") << QVariant() << QVariant(true);
        // A stored device is asked for as an optional constraint, nested as a list of maps, while
        // no stored device gives plain true.
        QTest::newRow("a microphone") << QVariant(QStringLiteral("merovox_mic_high"))
                                      << QVariant(QVariantMap{{"optional", QVariantList{QVariantMap{
                                                                              {"sourceId", "merovox_mic_high"}}}}});
        // Stored while no device was known: captured with an empty id, which means the default.
        QTest::newRow("empty id stored")
            << QVariant(QString()) << QVariant(QVariantMap{{"optional", QVariantList{QVariantMap{{"sourceId", ""}}}}});
    }

    void captureConstraints() {
        QFETCH(QVariant, storedId);
        QFETCH(QVariant, audio);
        // An invalid QVariant means nothing was stored. QVariant(QString()) is valid although its
        // string is empty, so that row does store an entry and gets the nested form with an empty
        // sourceId instead of plain true.
        if (storedId.isValid())
            m_preferences->addAudioInput(storedId.toString(), QStringLiteral("Microphone"));
        const QVariantMap expected{{"audio", audio}, {"video", false}};
        QCOMPARE(SipAccount::captureConstraints(m_preferences->getAudioInput()), expected);
    }

    void callUsesTheStoredMicrophone() {
        m_preferences->addAudioInput(QStringLiteral("merovox_mic_high"), QStringLiteral("High"));
        m_account->handleSave(member());
        // The registration has to be in place before the call; without it no call is announced, as
        // the "not connected" row of the next test shows.
        answerRegister(200);
        sipua::Call* call = placeCall();
        QVERIFY(call);
        QCOMPARE(m_captures.size(), 1);
        QCOMPARE(m_captures.first(), SipAccount::captureConstraints(m_preferences->getAudioInput()));
        const auto invite = m_harness->next("INVITE");
        QVERIFY(invite);
        // The account turned the bare number "202" into an address by adding its own realm.
        QVERIFY(invite->requestUri().startsWith("sip:202@demo.merovox.test"));
        QVERIFY(m_account->hasLiveCall());
    }

    void noCallWithoutNumberMicrophoneOrConnection_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("captureFails");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("captures");
        // The captures column fixes the order of the checks. An empty number is turned away before
        // the microphone is touched, giving 0, while a missing connection is noticed after the
        // capture, giving 1.
        QTest::newRow("empty number") << QString() << false << true << 0;
        QTest::newRow("capture fails") << QStringLiteral("202") << true << true << 1;
        QTest::newRow("not connected") << QStringLiteral("202") << false << false << 1;
    }

    void noCallWithoutNumberMicrophoneOrConnection() {
        QFETCH(QString, number);
        QFETCH(bool, captureFails);
        QFETCH(bool, registered);
        QFETCH(int, captures);
        m_account->handleSave(member());
        if (registered)
            answerRegister(200);
        // Set after registering and before the call, since the capture function reads the flag
        // when it runs.
        m_captureFails = captureFails;
        QVERIFY(announcedCalls([&] { m_account->handleCall(number); }).isEmpty());
        QCOMPARE(m_captures.size(), captures);
        QVERIFY(!m_harness->next("INVITE"));
    }

    void closeStreamUnregisters() {
        m_account->handleSave(member());
        answerRegister(200);
        m_account->closeStream();
        // The agent stops counting as running at once, yet its un-registration, a REGISTER with
        // Expires 0, is still sent.
        QVERIFY(!agent().isRunning());
        const auto request = m_harness->next("REGISTER");
        QVERIFY(request);
        QCOMPARE(request->header("Expires"), QByteArray("0"));
        // The same agent starts again.
        m_account->handleSave(member());
        QVERIFY(agent().isRunning());
    }

    // Puts the agent on `server`, registered for long enough to count as settled: the failover is reached the
    // way the program reaches it, by a primary that cannot be opened.
    void registerOn(const User& user, const QString& server) {
        m_account->handleSave(user);
        // Refusing the primary moves the agent to the failover within the same call, so the URL
        // can be checked without advancing the clock.
        if (server != kPrimary)
            peer().refuse();
        QCOMPARE(peer().url(), QUrl(server));
        answerRegister(200);
        QVERIFY(agent().isRegistered());
        // Lets the registration age until earlier switches no longer count against it. Without
        // this, the row starting on the failover would make its second switch in quick succession,
        // which repeatedBreaksBackOff shows has to wait, and the immediate move it expects would
        // not happen.
        m_harness->clock.advance(ServerChoice::kSettledMs);
    }

    // What each event does to the indicator and the server, starting registered on `startOn`.
    void connectionEvents_data() {
        QTest::addColumn<QString>("startOn");
        QTest::addColumn<QString>("event"); // "transport <code>", "register <status>" (a refresh's answer)
        QTest::addColumn<bool>("indicatorBefore");
        QTest::addColumn<bool>("indicatorAfter");
        QTest::addColumn<QString>("serverAfter");
        QTest::newRow("1002 on the primary moves to the failover")
            << kPrimary << "transport 1002" << true << false << kFailover;
        QTest::newRow("1002 on the failover moves back") << kFailover << "transport 1002" << true << false << kPrimary;
        // The 500 is this table's own code for a server that has gone; the test turns it into a
        // close with 1000 followed by a refused reconnection.
        QTest::newRow("primary cannot be opened: the failover")
            << kPrimary << "transport 500" << true << false << kFailover;
        QTest::newRow("clean close keeps the server") << kPrimary << "transport 1000" << true << false << kPrimary;
        QTest::newRow("going away keeps the server") << kPrimary << "transport 1001" << true << false << kPrimary;
        QTest::newRow("REGISTER 200 is online") << kPrimary << "register 200" << false << true << kPrimary;
        QTest::newRow("REGISTER 202 is online") << kPrimary << "register 202" << false << true << kPrimary;
        QTest::newRow("REGISTER 401 is offline") << kPrimary << "register 401" << true << false << kPrimary;
        QTest::newRow("REGISTER 403 is offline") << kPrimary << "register 403" << true << false << kPrimary;
        QTest::newRow("REGISTER 500 is offline") << kPrimary << "register 500" << true << false << kPrimary;
    }

    void connectionEvents() {
        QFETCH(QString, startOn);
        QFETCH(QString, event);
        QFETCH(bool, indicatorBefore);
        QFETCH(bool, indicatorAfter);
        QFETCH(QString, serverAfter);
        const User user = member();
        // The handler must exist before the event, since it is what carries the account's state
        // over to the indicator.
        ConnectionHandler handler(*m_account, *m_indicator);
        registerOn(user, startOn);
        // Overwrites what the registration set, so each row starts opposite to its expected result
        // and a handler that did nothing would fail.
        m_indicator->setConnection(indicatorBefore);
        // Counted after registering, so a move to the failover made by registerOn is not included.
        const int transports = m_harness->network.created();

        const QStringList parts = event.split(' ');
        const int code = parts.at(1).toInt();
        if (parts.at(0) == QLatin1String("transport")) {
            // A drop with 1000 keeps the server, so in the 500 row the move to the failover can
            // come from nothing but the refusal below.
            peer().drop(code == 500 ? 1000 : code);
            if (code == 500) {
                // The agent's own reconnection finds the server gone.
                m_harness->clock.advance(30'000);
                peer().refuse();
            }
        } else {
            // The registration's refresh, 5 s before it runs out.
            m_harness->clock.advance(295'000 - ServerChoice::kSettledMs);
            answerRegister(code);
        }

        QCOMPARE(m_indicator->isConnection(), indicatorAfter);
        QCOMPARE(m_account->settings().webSocketUrl, QUrl(serverAfter));
        QCOMPARE(peer().url(), QUrl(serverAfter));
        // Exactly one transport may be created over the whole event, even in the 500 row, where
        // the agent's own reconnection comes before the move to the failover.
        if (serverAfter != startOn)
            QCOMPARE(m_harness->network.created(), transports + 1);
    }

    // The primary is down when the program starts: the agent registers on the failover, and the online
    // indicator waits for that registration.
    void primaryDownAtStartRegistersOnTheFailover() {
        const User user = member();
        ConnectionHandler handler(*m_account, *m_indicator);
        QVERIFY(!m_indicator->isConnection());
        m_account->handleSave(user);
        QCOMPARE(peer().url(), QUrl(kPrimary));
        peer().refuse();
        QCOMPARE(peer().url(), QUrl(kFailover));
        // Reaching for the failover is not enough to be online; the indicator changes only with
        // the 200 that follows.
        QVERIFY(!m_indicator->isConnection());
        answerRegister(200);
        QVERIFY(m_indicator->isConnection());
    }

    // Both servers down: the agent tries them in turn, waiting between rounds, until one answers.
    void bothDownAlternateWithPauses() {
        const User user = member();
        m_account->handleSave(user);
        peer().refuse();
        QCOMPARE(peer().url(), QUrl(kFailover));
        // The second refusal ends the round. The agent is stopped during the pause, which is why
        // isRunning() is false although another attempt is due.
        peer().refuse();
        const int transports = m_harness->network.created();
        QVERIFY(!agent().isRunning());
        // The two advances bound the pause: nothing may start in the first 1,999 ms, and one
        // attempt, back on the primary, must have started by 31,999 ms.
        m_harness->clock.advance(1'999);
        QCOMPARE(m_harness->network.created(), transports);
        m_harness->clock.advance(30'000);
        QCOMPARE(m_harness->network.created(), transports + 1);
        QCOMPARE(peer().url(), QUrl(kPrimary));
        answerRegister(200);
        QVERIFY(agent().isRegistered());
    }

    // Servers that accept (or register) and then drop (1002) at once: the second switch already waits.
    void repeatedBreaksBackOff() {
        const User user = member();
        m_account->handleSave(user);
        peer().accept();
        // The connection was accepted but no REGISTER was answered. This first switch still
        // happens at once.
        peer().drop(1002);
        QCOMPARE(peer().url(), QUrl(kFailover));
        // This one even registers before it drops.
        answerRegister(200);
        // The clock has not moved since the 200, so this registration is too young to count as
        // settled and the break adds to the one before it.
        peer().drop(1002);
        const int transports = m_harness->network.created();
        QVERIFY(!agent().isRunning());
        m_harness->clock.advance(30'000);
        QCOMPARE(m_harness->network.created(), transports + 1);
        QCOMPARE(peer().url(), QUrl(kPrimary));
    }

    // With one server a break leaves the agent to its own reconnection, on the same server.
    void breakWithoutTheOtherServerReconnects() {
        const User user = member(kPrimary, std::nullopt);
        ConnectionHandler handler(*m_account, *m_indicator);
        registerOn(user, kPrimary);
        peer().drop(1002);
        QVERIFY(!m_indicator->isConnection());
        // The agent keeps running while it waits to reconnect, unlike the pause between two
        // servers, during which it is stopped.
        QVERIFY(agent().isRunning());
        m_harness->clock.advance(30'000);
        QCOMPARE(peer().url(), QUrl(kPrimary));
        answerRegister(200);
        QVERIFY(m_indicator->isConnection());
    }

    // Signing out while the agent waits to try the other server: nothing starts any more.
    void closeStreamDropsThePendingAttempt() {
        m_account->handleSave(member());
        peer().refuse();
        peer().refuse();
        // The agent is already stopped here, so closeStream has to cancel the waiting attempt and
        // not merely stop a run.
        m_account->closeStream();
        const int transports = m_harness->network.created();
        // Well past the 31,999 ms within which bothDownAlternateWithPauses sees its next attempt,
        // so one left pending would show up in the count.
        m_harness->clock.advance(60'000);
        QCOMPARE(m_harness->network.created(), transports);
        QVERIFY(!agent().isRunning());
    }

    // A restart replaces a registered run (here for a changed password): the old run's un-registration,
    // answered after the new run has registered, does not turn the indicator off.
    void lateUnregistrationOfAReplacedRunKeepsOnline() {
        User user = member();
        ConnectionHandler handler(*m_account, *m_indicator);
        registerOn(user, kPrimary);
        // Must be taken before handleSave below, because peer() gives the new run's transport
        // afterwards.
        sipua::testing::ScriptedTransport& old = peer();
        // The user has to differ from the running one; saving an equal user keeps the registration
        // and would leave no old run to answer for.
        user.password = QStringLiteral("changed");
        m_account->handleSave(user);
        // Reads through what the old transport sent, skipping other messages, and yields nullopt
        // when no REGISTER is left.
        const auto unregister = [&]() -> std::optional<sipua::SipMessage> {
            while (auto message = old.takeMessage())
                if (message->isRequest() && message->method() == "REGISTER")
                    return message;
            return std::nullopt;
        }();
        QVERIFY(unregister);
        QCOMPARE(unregister->header("Expires"), QByteArray("0"));
        answerRegister(200);
        QVERIFY(m_indicator->isConnection());
        // This 200 confirms a removal, not a registration, and belongs to a run that has been
        // replaced, so it must not touch the state set by the new run.
        old.sendMessage(answer(*unregister, 200));
        QVERIFY(m_indicator->isConnection());
    }

    // The home shell starts the agent with the user the sign-in has just registered: the registration stays
    // (no un-REGISTER, no new connection, still online); a reconnection after the network came back does not.
    void startingAgainWhileRegistered_data() {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("same user again") << false;
        QTest::newRow("reconnect") << true;
    }

    void startingAgainWhileRegistered() {
        QFETCH(bool, reconnect);
        const User user = member();
        ConnectionHandler handler(*m_account, *m_indicator);
        registerOn(user, kPrimary);
        const int transports = m_harness->network.created();
        if (reconnect)
            m_account->reconnect(user);
        else
            m_account->handleSave(user);
        QCOMPARE(m_harness->network.created(), transports + (reconnect ? 1 : 0));
        // After a reconnect the new run's REGISTER is left unanswered here, so the agent is not
        // registered yet.
        QCOMPARE(agent().isRegistered(), !reconnect);
        if (!reconnect) {
            // registerOn has already consumed the first REGISTER, so an empty queue shows that
            // neither an un-registration nor a second registration was sent.
            QCOMPARE(peer().takeMessage(), std::nullopt);
            QVERIFY(m_indicator->isConnection());
        }
    }

    void indicatorReadsDoNotDisturb() {
        QSignalSpy changed(m_indicator.get(), &ConnectionIndicator::changed);
        m_preferences->setDND(true);
        m_indicator->setConnection(false);
        QVERIFY(m_indicator->isDND());
        QVERIFY(!m_indicator->isConnection());
        m_preferences->setDND(false);
        m_indicator->setConnection(false);
        QVERIFY(!m_indicator->isDND());
        // Two signals for two setDND and two setConnection calls. The connection is false both
        // times, so what differs between the two updates is the do-not-disturb value.
        QCOMPARE(changed.size(), 2);
    }

    void reachability_data() {
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("resolves");
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<bool>("indicator");
        // The host would resolve, but without a link that is not even asked: the lookup list stays
        // empty.
        QTest::newRow("no link") << false << true << false << false;
        QTest::newRow("link, host resolves") << true << true << true << true;
        QTest::newRow("link, host does not resolve") << true << false << false << false;
    }

    void reachability() {
        QFETCH(bool, link);
        QFETCH(bool, resolves);
        QFETCH(bool, restarted);
        QFETCH(bool, indicator);
        const User user = member();
        m_account->handleSave(user);
        // The agent had moved to the failover: a restart goes back to the primary.
        peer().refuse();
        QCOMPARE(peer().url(), QUrl(kFailover));
        // Starts out online, so the rows that expect false prove that the watch turned the
        // indicator off.
        m_indicator->setConnection(true);
        const int transports = m_harness->network.created();
        ScriptedNetworkState network;
        network.link = link;
        network.resolves = resolves;
        ReachabilityWatch watch(*m_account, *m_indicator, network, QStringLiteral("probe.test"), user);
        // start() probes straight away. The agent is not registered at this point, so a successful
        // probe restarts it without waiting.
        watch.start();
        QCOMPARE(m_indicator->isConnection(), indicator);
        QCOMPARE(m_harness->network.created(), transports + (restarted ? 1 : 0));
        QCOMPARE(peer().url(), QUrl(restarted ? kPrimary : kFailover));
        QCOMPARE(network.lookedUp, link ? QList<QString>{QStringLiteral("probe.test")} : QList<QString>{});
    }

    void reachabilityFollowsChanges() {
        const User user = member();
        m_account->handleSave(user);
        ScriptedNetworkState network;
        ReachabilityWatch watch(*m_account, *m_indicator, network, QStringLiteral("probe.test"), user);
        watch.start();
        // Counted after start(), because the first probe succeeds and causes a restart of its own.
        const int transports = m_harness->network.created();
        network.setLink(false);
        QVERIFY(!m_indicator->isConnection());
        // Losing the link turns the indicator off but leaves the agent's transport alone; the
        // restart comes when the link is back.
        QCOMPARE(m_harness->network.created(), transports);
        network.setLink(true);
        QCOMPARE(m_harness->network.created(), transports + 1);
    }

    void restartWaitsForTheLastCallWhileRegistered() {
        const User user = member();
        m_account->handleSave(user);
        answerRegister(200);
        sipua::Call* call = placeCall();
        QVERIFY(call);
        const auto invite = m_harness->next("INVITE");
        QVERIFY(invite);
        ScriptedNetworkState network;
        ReachabilityWatch watch(*m_account, *m_indicator, network, QStringLiteral("probe.test"), user);
        // Counted before start(), so that restarts from both probes below would show.
        const int transports = m_harness->network.created();
        watch.start();
        // The link was already up; this sends the signal again and so gives a second successful
        // probe while the call is live.
        network.setLink(true);
        QCOMPARE(m_harness->network.created(), transports);
        QVERIFY(!call->isEnded());

        // Rejecting the INVITE ends the last call, and the held restart runs as part of handling
        // that answer, without the clock moving.
        peer().sendMessage(answer(*invite, 486));
        QVERIFY(call->isEnded());
        // One restart for the two held probes.
        QCOMPARE(m_harness->network.created(), transports + 1);
        QCOMPARE(peer().url(), QUrl(kPrimary));
    }

    void restartIsImmediateWhenNotRegistered() {
        const User user = member();
        m_account->handleSave(user);
        answerRegister(200);
        sipua::Call* call = placeCall();
        QVERIFY(call);
        // The connection breaks under the call: the agent is no longer registered.
        peer().drop(1002);
        QVERIFY(!agent().isRegistered());
        ScriptedNetworkState network;
        ReachabilityWatch watch(*m_account, *m_indicator, network, QStringLiteral("probe.test"), user);
        // Counted after the drop, so a transport created by the account's own reaction to the
        // break is left out.
        const int transports = m_harness->network.created();
        watch.start();
        QCOMPARE(m_harness->network.created(), transports + 1);
    }

    void takeOverNotice_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("expected");
        QTest::newRow("NOTIFY check-sync") << notifyFrame("Event: check-sync") << true;
        QTest::newRow("with parameters") << notifyFrame("Event: check-sync;id=7") << true;
        QTest::newRow("compact form") << notifyFrame("o: check-sync") << true;
        QTest::newRow("other package") << notifyFrame("Event: presence") << false;
        // Guards against matching by prefix: the package name has to be equal up to the
        // parameters.
        QTest::newRow("package with a longer name") << notifyFrame("Event: check-sync-2") << false;
        QTest::newRow("no Event header") << notifyFrame("X-Note: check-sync") << false;
        // The tag in the To header places this NOTIFY in an existing dialog, and the notice is
        // accepted only outside one.
        QTest::newRow("inside a dialog") << notifyFrame("Event: check-sync", "abc") << false;
        // The word appears in the display name, the Event header and the body, so the method is
        // what has to rule this message out.
        QTest::newRow("MESSAGE with the word")
            << QByteArray("MESSAGE sip:201@abc.invalid SIP/2.0\r\nVia: SIP/2.0/WS h;branch=z9hG4bKm\r\n"
                          "From: \"check-sync\" <sip:202@demo.merovox.test>;tag=a\r\nTo: <sip:201@demo.merovox.test>\r\n"
                          "Call-ID: m1\r\nCSeq: 1 MESSAGE\r\nEvent: check-sync\r\nContent-Length: 10\r\n\r\ncheck-sync")
            << false;
        QTest::newRow("INVITE from a caller named check-sync")
            << QByteArray("INVITE sip:201@abc.invalid SIP/2.0\r\nVia: SIP/2.0/WS h;branch=z9hG4bKi\r\n"
                          "From: \"check-sync\" <sip:202@demo.merovox.test>;tag=a\r\nTo: <sip:201@demo.merovox.test>\r\n"
                          "Call-ID: i1\r\nCSeq: 1 INVITE\r\nEvent: check-sync\r\nContent-Length: 0\r\n\r\n")
            << false;
        // Its CSeq names NOTIFY and it has the right Event header, but a status line instead of a
        // request line means it is an answer.
        QTest::newRow("a response") << QByteArray("SIP/2.0 200 OK\r\nVia: SIP/2.0/WS h;branch=z9hG4bKr\r\n"
                                                  "From: <sip:201@demo.merovox.test>;tag=a\r\nTo: <sip:201@demo.merovox.test>\r\n"
                                                  "Call-ID: r1\r\nCSeq: 1 NOTIFY\r\nEvent: check-sync\r\nContent-Length: 0\r\n\r\n")
                                    << false;
    }

    void takeOverNotice() {
        QFETCH(QByteArray, message);
        QFETCH(bool, expected);
        QCOMPARE(SingleDeviceGuard::isTakeOverNotice(parsed(message)), expected);
    }

    void takeOverNoticeLogsTheDeviceOut() {
        // Built before the account starts, so it is in place for the messages sent after the
        // registration.
        SingleDeviceGuard guard(*m_account);
        QSignalSpy forced(&guard, &SingleDeviceGuard::forcedLogout);
        m_account->handleSave(member());
        answerRegister(200);
        peer().clearSent();

        // A caller who puts the word in the display name changes nothing.
        peer().sendFrame("INVITE sip:201@abc.invalid SIP/2.0\r\nVia: SIP/2.0/WS h;branch=z9hG4bKx1\r\n"
                         "From: \"check-sync\" <sip:202@demo.merovox.test>;tag=a\r\n"
                         "To: <sip:201@demo.merovox.test>\r\nCall-ID: x1\r\nCSeq: 1 INVITE\r\n"
                         "Contact: <sip:202@h;transport=ws>\r\nContent-Type: application/sdp\r\n"
                         "Content-Length: " +
                         QByteArray::number(sipua::testing::FakeMediaFactory::sdp(sipua::MediaDirection::SendRecv).size()) +
                         "\r\n\r\n" + sipua::testing::FakeMediaFactory::sdp(sipua::MediaDirection::SendRecv));
        QVERIFY(forced.isEmpty());
        QVERIFY(agent().isRegistered());

        peer().sendFrame(notifyFrame("Event: check-sync"));
        QCOMPARE(forced.size(), 1);
        // Nothing but the spy listens to forcedLogout here, so it is the guard itself that stops
        // the agent; the signal just reports it.
        QVERIFY(!agent().isRunning());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PhoneTest)
#include "tst_phone.moc"
