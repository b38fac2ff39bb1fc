// Calls between our headless agent (sipua, the call-media adapter and the GStreamer engine) and a foreign
// phone (sip.js in Debian's headless Chromium) through the local PBX. Audio is proven both ways by tone
// detection: the agent speaks the 440 Hz test microphone, the browser a Web Audio tone of its own.

#include "browserphone.h"
#include "stack.h"
#include "testagent.h"

#include <QTest>

using namespace merovox::testing;

namespace sipua = merovox::sipua;

using sipua::Call;
using sipua::CallEvent;

namespace {

// Differs from the agent's 440 Hz, so neither side can mistake its own tone for the other's.
constexpr double kBrowserTone = 660;
const QString kAgentNumber = QStringLiteral("201");
// initTestCase() checks that the account signed in for the browser really has this number, since
// the tests dial it.
const QString kBrowserNumber = QStringLiteral("203");

// Everything one call of the agent reports, kept for the checks at its end.
class CallRecord : public QObject {
public:
    // Sees only events emitted after its construction, so create it before the action whose
    // outcome is awaited. With this object as the context, the connection ends when the record is
    // destroyed.
    explicit CallRecord(Call* call) {
        connect(call, &Call::event, this, [this](const CallEvent& event) { m_events.append(event); });
    }

    // Also finds events that arrived before the wait. Unlike BrowserPhone::waitFor() it takes
    // nothing out, so asking twice for a kind gives the same first event.
    std::optional<CallEvent> waitFor(CallEvent::Kind kind, int timeoutMs = 10000) {
        const auto find = [&]() -> std::optional<CallEvent> {
            for (const CallEvent& event : std::as_const(m_events))
                if (event.kind == kind)
                    return event;
            return std::nullopt;
        };
        if (!QTest::qWaitFor([&] { return find().has_value(); }, timeoutMs))
            return std::nullopt;
        return find();
    }

private:
    QList<CallEvent> m_events;
};

} // namespace

class ForeignCallsTest : public QObject {
    Q_OBJECT
private:
    Stack m_stack;
    std::unique_ptr<TestAgent> m_agent;
    std::unique_ptr<BrowserPhone> m_browser;

    // A call from the agent that the browser has answered, once the agent sees it confirmed.
    Call* callAnsweredByBrowser() {
        // Returns null as soon as one step fails, so callers have to check the result. Both ends
        // must report the call as set up, because the tests go on to use it from either side.
        Call* call = m_agent->call(kBrowserNumber);
        if (!call || !m_browser->waitFor(QStringLiteral("incoming")))
            return nullptr;
        m_browser->send(QStringLiteral("answer"));
        if (!m_agent->waitForEvent(CallEvent::Confirmed) ||
            !m_browser->waitFor(QStringLiteral("established")))
            return nullptr;
        return call;
    }

    // The agent's side of the next incoming call, once the PBX has delivered it.
    Call* waitForIncomingCall() {
        if (!m_agent->waitForEvent(CallEvent::CallInitiation))
            return nullptr;
        return m_agent->lastCall();
    }

private slots:
    void initTestCase() {
        // Skipping here skips all the tests of this class, so a machine without the tools reports
        // no failures.
        if (!BrowserPhone::toolsInstalled())
            QSKIP("playwright-core or sip.js is not installed (scripts/install-node-tools)");
        QString error;
        QVERIFY2(m_stack.start(&error), qPrintable(error));

        m_agent = std::make_unique<TestAgent>();
        QVERIFY(m_agent->start(m_stack.signIn(QStringLiteral("alex@demo.merovox.test")), Stack::password()));
        QVERIFY(m_agent->waitForRegistration());

        // Speaks 660 Hz and listens for the tone that the agent sends.
        m_browser = std::make_unique<BrowserPhone>(kBrowserTone, TestAgent::kOwnTone);
        QVERIFY2(m_browser->start(&error), qPrintable(error));
        const QJsonObject kim = m_stack.signIn(QStringLiteral("kim@demo.merovox.test"));
        QCOMPARE(kim.value(QLatin1String("username")).toString(), kBrowserNumber);
        QVERIFY2(m_browser->registerAs(kim, Stack::password(), &error), qPrintable(error));
    }

    void init() {
        // Events left from the previous test or data row would satisfy the next waits at once,
        // before anything has happened.
        m_agent->clearEvents();
        m_browser->forgetEvents();
    }

    // A failed check leaves no call behind to spoil the next test.
    void cleanup() {
        // The browser's call is ended first, which may end the agent's as well; the agent hangs up
        // only if its last call is still open.
        QVERIFY(m_browser->endCall());
        if (Call* call = m_agent->lastCall(); call && !call->isEnded()) {
            call->hangup();
            QTRY_VERIFY(call->isEnded());
        }
        // Taking the errors also clears them, so each is charged to the test in which it appeared.
        QCOMPARE(m_browser->takeErrors(), QStringList());
    }

    // One call each way: both sides see who calls, both hear the other's tone, and either side ends it.
    void callCarriesAudioBothWays_data() {
        QTest::addColumn<bool>("browserCalls");
        QTest::addColumn<bool>("browserHangsUp");
        QTest::newRow("browser calls the agent, the agent hangs up") << true << false;
        QTest::newRow("agent calls the browser, the browser hangs up") << false << true;
    }

    void callCarriesAudioBothWays() {
        QFETCH(bool, browserCalls);
        QFETCH(bool, browserHangsUp);

        Call* call = nullptr;
        if (browserCalls) {
            m_browser->send(QStringLiteral("call"), {{QStringLiteral("target"), kAgentNumber}});
            // The agent can answer only once the PBX has delivered the call, and it has to pass
            // its microphone along when it does.
            call = waitForIncomingCall();
            QVERIFY(call);
            QCOMPARE(call->direction(), Call::Direction::Incoming);
            QCOMPARE(call->remoteIdentity(), kBrowserNumber);
            QCOMPARE(call->remoteDisplayName(), QStringLiteral("Kim Lee"));
            QVERIFY(call->answer(m_agent->capture()));
        } else {
            call = m_agent->call(kBrowserNumber);
            QVERIFY(call);
            const auto incoming = m_browser->waitFor(QStringLiteral("incoming"));
            QVERIFY(incoming);
            QCOMPARE(incoming->value(QLatin1String("from")).toString(), kAgentNumber);
            QCOMPARE(incoming->value(QLatin1String("displayName")).toString(), QStringLiteral("Alex Morgan"));
            m_browser->send(QStringLiteral("answer"));
        }
        // Created after the answer, so it may miss early events. Confirmed is therefore awaited on
        // the agent, whose events are collected since init(), and the record serves for the end of
        // the call.
        CallRecord record(call);
        QVERIFY(m_agent->waitForEvent(CallEvent::Confirmed));
        QVERIFY(m_browser->waitFor(QStringLiteral("established")));

        QVERIFY2(m_agent->heard().waitForTone(kBrowserTone, 8000), "the agent does not hear the browser");
        QVERIFY2(m_browser->waitForTone(8000), "the browser does not hear the agent");

        if (browserHangsUp)
            m_browser->send(QStringLiteral("hangup"));
        else
            QVERIFY(call->hangup());
        const auto ended = record.waitFor(CallEvent::Ended);
        QVERIFY(ended);
        // Each side names the originator from its own view: when the browser hangs up, the agent
        // reports Remote and the browser "local", and the other way round when the agent does.
        QCOMPARE(ended->originator, browserHangsUp ? sipua::Originator::Remote : sipua::Originator::Local);
        const auto browserEnded = m_browser->waitFor(QStringLiteral("ended"));
        QVERIFY(browserEnded);
        QCOMPARE(browserEnded->value(QLatin1String("by")).toString(),
                 browserHangsUp ? QStringLiteral("local") : QStringLiteral("remote"));
        QVERIFY2(m_agent->heard().waitForAbsence(kBrowserTone), "the browser's tone outlived the call");
    }

    // Either side holds the call with a re-INVITE: no sound passes either way until it resumes.
    void holdSilencesBothWays_data() {
        QTest::addColumn<bool>("browserHolds");
        QTest::newRow("browser holds") << true;
        QTest::newRow("agent holds") << false;
    }

    void holdSilencesBothWays() {
        QFETCH(bool, browserHolds);
        Call* call = callAnsweredByBrowser();
        QVERIFY(call);
        // Starts after the call is confirmed and before the first hold, so Hold and Unhold both
        // fall into it.
        CallRecord record(call);
        // The tones have to be heard first, otherwise the silence during the hold would prove
        // nothing.
        QVERIFY(m_agent->heard().waitForTone(kBrowserTone, 8000));
        QVERIFY(m_browser->waitForTone(8000));

        const sipua::Originator holder = browserHolds ? sipua::Originator::Remote : sipua::Originator::Local;
        // Gives both holders one interface. The agent's result comes straight from the call, the
        // browser's from its "holdAccepted" event, whose "on" value has to match so that the
        // answer to a hold is not taken for that to a resume.
        const auto hold = [&](bool on) {
            if (!browserHolds)
                return on ? call->hold() : call->unhold();
            m_browser->send(QStringLiteral("hold"), {{QStringLiteral("on"), on}});
            const auto accepted = m_browser->waitFor(QStringLiteral("holdAccepted"));
            return accepted && accepted->value(QLatin1String("on")).toBool() == on;
        };

        QVERIFY(hold(true));
        const auto held = record.waitFor(CallEvent::Hold);
        QVERIFY(held);
        QCOMPARE(held->originator, holder);
        // The call keeps the two directions apart: a hold by the browser shows as remote hold, one
        // by the agent as its own.
        QVERIFY(browserHolds ? call->isRemoteHold() : call->isOnHold());
        QVERIFY2(m_agent->heard().waitForAbsence(kBrowserTone), "the agent still hears the browser");
        // Five seconds leave room for the change to take effect and for the full second of quiet
        // reports that is required.
        QVERIFY2(m_browser->waitForAbsence(5000), "the browser still hears the agent");

        QVERIFY(hold(false));
        const auto resumed = record.waitFor(CallEvent::Unhold);
        QVERIFY(resumed);
        QCOMPARE(resumed->originator, holder);
        QVERIFY2(m_agent->heard().waitForTone(kBrowserTone, 8000),
                 "the agent does not hear the browser again");
        // Only reports from this call on count, so the tone heard before the hold cannot satisfy
        // it.
        QVERIFY2(m_browser->waitForTone(8000), "the browser does not hear the agent again");
    }

    // The in-call keypad's INFO requests reach the other phone as they were sent, one per key, in order.
    void keypadInfoReachesTheBrowser() {
        Call* call = callAnsweredByBrowser();
        QVERIFY(call);
        const QByteArray dtmfRelay("application/dtmf-relay");
        // Sends a digit and a symbol. For "5" the body is "Signal=5", a line break, then
        // "Duration=10". Each turn waits for its own "info" event before the next key is sent,
        // which is what proves the order.
        for (const char* key : {"5", "#"}) {
            const QByteArray body = QByteArray("Signal=") + key + "\r\nDuration=10";
            QVERIFY(call->sendInfo(dtmfRelay, body));
            const auto info = m_browser->waitFor(QStringLiteral("info"));
            QVERIFY(info);
            QCOMPARE(info->value(QLatin1String("contentType")).toString().toLatin1(), dtmfRelay);
            QCOMPARE(info->value(QLatin1String("body")).toString().toLatin1(), body);
        }
    }

    // Calls that end before an answer: each side sees the other's refusal or cancellation with its cause.
    void unansweredCallEnds_data() {
        // A row without a browserAction has the agent hang up instead. A browserSeesStatus of 0
        // means that no "rejected" event is expected, because the browser is the side being
        // called.
        QTest::addColumn<bool>("browserCalls");
        QTest::addColumn<QString>("browserAction");
        QTest::addColumn<sipua::CallCause>("agentCause");
        QTest::addColumn<int>("browserSeesStatus");
        // In SIP, 487 is the final answer to an INVITE that its caller cancelled.
        QTest::newRow("browser cancels its call")
            << true << QStringLiteral("hangup") << sipua::CallCause::Canceled << 487;
        // Hanging up an incoming call that was not answered declines it, and the browser sees this
        // as 480.
        QTest::newRow("agent declines the browser's call")
            << true << QString() << sipua::CallCause::Rejected << 480;
        QTest::newRow("agent cancels its call") << false << QString() << sipua::CallCause::Canceled << 0;
        QTest::newRow("browser is busy") << false << QStringLiteral("decline") << sipua::CallCause::Busy << 0;
    }

    void unansweredCallEnds() {
        QFETCH(bool, browserCalls);
        QFETCH(QString, browserAction);
        QFETCH(sipua::CallCause, agentCause);
        QFETCH(int, browserSeesStatus);

        Call* call = nullptr;
        if (browserCalls) {
            m_browser->send(QStringLiteral("call"), {{QStringLiteral("target"), kAgentNumber}});
            call = waitForIncomingCall();
            // SIP lets a caller cancel only after a provisional response, so the browser has to
            // report progress before it hangs up.
            QVERIFY(m_browser->waitFor(QStringLiteral("progress")));
        } else {
            call = m_agent->call(kBrowserNumber);
            QVERIFY(m_browser->waitFor(QStringLiteral("incoming")));
            // The same holds for the agent as caller: it waits for Progress before the call is
            // cancelled or declined.
            QVERIFY(m_agent->waitForEvent(CallEvent::Progress));
        }
        QVERIFY(call);
        // Has to exist before the next step, or the Failed event could pass unseen.
        CallRecord record(call);

        if (browserAction.isEmpty())
            QVERIFY(call->hangup());
        else
            m_browser->send(browserAction);

        // A call that ends before it is answered reports Failed; Ended is what the answered calls
        // above report.
        const auto failed = record.waitFor(CallEvent::Failed);
        QVERIFY(failed);
        QCOMPARE(failed->cause, agentCause);
        QVERIFY(call->isEnded());
        if (browserSeesStatus) {
            const auto rejected = m_browser->waitFor(QStringLiteral("rejected"));
            QVERIFY(rejected);
            QCOMPARE(rejected->value(QLatin1String("code")).toInt(), browserSeesStatus);
        }
        const auto browserEnded = m_browser->waitFor(QStringLiteral("ended"));
        QVERIFY(browserEnded);
        // True only in the row where the agent cancels its own call. When the browser cancels, the
        // agent's cause is also Canceled, but browserCalls is true and the browser must not report
        // itself as cancelled by the other side.
        const bool browserWasCanceled = !browserCalls && agentCause == sipua::CallCause::Canceled;
        QCOMPARE(browserEnded->value(QLatin1String("canceled")).toBool(), browserWasCanceled);
    }

    // Attended transfer with sip.js as the transferee: the agent, in a call with the browser, consults the
    // Tone bot and sends the browser a REFER with Replaces; sip.js calls Tone with that Replaces, Tone's call
    // with the agent becomes a call with the browser, and the agent's two calls end.
    void theBrowserCarriesAnAttendedTransferOut() {
        QString error;
        // Tone plays what the browser listens for, so the browser hearing it proves the new call's audio.
        auto tone = m_stack.startBot(QStringLiteral("902"), QStringLiteral("tone"), &error, int(TestAgent::kOwnTone));
        QVERIFY2(tone, qPrintable(error));
        Call* first = callAnsweredByBrowser();
        QVERIFY(first);
        CallRecord firstRecord(first);
        QList<int> outcomes;
        connect(first, &Call::referFinished, first, [&outcomes](int status) { outcomes.append(status); });
        QVERIFY(first->hold());
        Call* consultation = m_agent->call(QStringLiteral("902"));
        QVERIFY(consultation);
        CallRecord consultationRecord(consultation);
        QVERIFY(consultationRecord.waitFor(CallEvent::Confirmed));
        QTRY_VERIFY_WITH_TIMEOUT(first->isOnHold(), 10000);

        QVERIFY(first->referReplacing(*consultation));
        const auto refer = m_browser->waitFor(QStringLiteral("refer"));
        QVERIFY(refer);
        QVERIFY2(refer->value(QLatin1String("referTo")).toString().contains(QLatin1String("sip:902@")),
                 qPrintable(refer->value(QLatin1String("referTo")).toString()));
        QVERIFY(tone->waitForEvent("replaced"));
        QTRY_COMPARE_WITH_TIMEOUT(outcomes, QList<int>{200}, 10000);
        QVERIFY(firstRecord.waitFor(CallEvent::Ended));
        QVERIFY(consultationRecord.waitFor(CallEvent::Ended));
        QCOMPARE(tone->command("peers"), QByteArray("ok ") + kBrowserNumber.toUtf8());
        QVERIFY(m_browser->waitForTone(10000));
    }

    void cleanupTestCase() {
        // Both phones go before m_stack, which is destroyed with the test object, so the browser
        // can still un-register with a running server.
        m_browser.reset();
        m_agent.reset();
    }
};

// No window is needed on this side: Chromium runs in its own process, and the waits need only an
// event loop.
QTEST_GUILESS_MAIN(ForeignCallsTest)
#include "tst_foreigncalls.moc"
