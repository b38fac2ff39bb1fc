// Call routing: the decision for every call event as one table (do-not-disturb × route × call waiting ×
// waiting calls → sound, screen, waiting list, record, red dot), the waiting list's own rules, and the
// handler over an agent with a scripted far end (refusals really reach the wire, each call leaves one record).

#include "callharness.h"
#include "phone/callcontroller.h"
#include "phone/callrouter.h"
#include "phone/callroutingrules.h"

#include <QTest>
#include <sipua/call.h>

using namespace merovox;
using Kind = sipua::CallEvent::Kind;
using Cause = sipua::CallCause;

Q_DECLARE_METATYPE(merovox::CallRoutingInput)
Q_DECLARE_METATYPE(merovox::CallRoutingSteps)

namespace {

// Expected steps for a table row, where an initialiser names only what differs from doing nothing.
// Designated initialisers must follow the order of these members, so a new member's place decides
// where rows may name it. Raising the window is left out because decisions() expects it for each
// row.
struct Steps {
    CallSound sound = CallSound::None;
    bool screen = false;
    bool queueAdd = false;
    bool queueRemove = false;
    std::optional<qint64> record = std::nullopt;
    bool redDot = false;
    bool hangUp = false;
    bool bar = false;

    CallRoutingSteps build() const {
        CallRoutingSteps steps;
        steps.sound = sound;
        steps.openCallScreen = screen;
        steps.addToWaitingCalls = queueAdd;
        steps.removeFromWaitingCalls = queueRemove;
        steps.record = record;
        steps.setMissedCall = redDot;
        steps.hangUp = hangUp;
        steps.showMissedCallBar = bar;
        return steps;
    }
};

// Packs the conditions of one event into the router's input. The failure and end rows pass ended
// as true, since the call is already over when those events arrive. The consultation flag has no
// parameter and is set by hand where a row needs it.
CallRoutingInput routed(Kind kind, bool incoming, bool dnd, CallRoute route, bool waiting, int queued,
                       sipua::CallCause cause = sipua::CallCause::None, bool quick = false, bool ended = false) {
    CallRoutingInput input;
    input.kind = kind;
    input.incoming = incoming;
    input.doNotDisturb = dnd;
    input.route = route;
    input.callWaiting = waiting;
    input.waitingCalls = queued;
    input.failureCause = cause;
    input.quickCall = quick;
    input.callEnded = ended;
    return input;
}

const auto Home = CallRoute::HomePage;
const auto Screen = CallRoute::CallScreen;
const auto Other = CallRoute::Other;

// An INVITE from `from` with its own Call-ID, as Kamailio would relay it, or the CANCEL of it.
sipua::SipMessage inviteFrom(const QByteArray& from, const QByteArray& callId, const QByteArray& method = "INVITE") {
    // The branch and the From tag are both derived from the Call-ID. A CANCEL built with the same
    // Call-ID therefore matches its INVITE, and a test can name the caller's tag without reading
    // it back: Call-ID in-1 gives the tag tin-1.
    sipua::SipMessage invite = sipua::SipMessage::request(method, "sip:ours@x.invalid;transport=ws");
    invite.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bK" + callId);
    invite.addHeader("From", "\"Bot " + from + "\" <sip:" + from + "@demo.merovox.test>;tag=t" + callId);
    invite.addHeader("To", "<sip:201@demo.merovox.test>");
    invite.addHeader("Call-ID", callId);
    invite.addHeader("CSeq", "1 " + method);
    // Only an INVITE brings a Contact and an offer; an ACK or CANCEL ends with the headers above.
    if (method != "INVITE")
        return invite;
    invite.addHeader("Contact", "<sip:" + from + "@peer.invalid;transport=ws>");
    invite.setBody(sipua::testing::FakeMediaFactory::sdp(sipua::MediaDirection::SendRecv), "application/sdp");
    return invite;
}

} // namespace

// The table part calls routeCallEvent() directly. The other tests send SIP messages to a real
// agent and watch what the router does through its hooks, which read and write the members here. A
// test steers the router by changing m_route, m_dnd, m_waiting or m_member between two messages.
class CallRoutingTest : public QObject {
    Q_OBJECT

private:
    // The router is built on the agent and the controller, so it is declared last of the three and
    // destroyed first.
    std::unique_ptr<CallHarness> m_harness;
    std::unique_ptr<CallController> m_calls;
    std::unique_ptr<CallRouter> m_router;
    CallRoute m_route = CallRoute::HomePage;
    bool m_dnd = false;
    bool m_waiting = true;
    // Empty means that nobody is signed in, and then no call may be recorded.
    std::optional<qint64> m_member = 42;
    QList<CallSound> m_sounds;
    QList<MyCall> m_records;
    QList<sipua::Call*> m_screens;
    QStringList m_bars;
    int m_raised = 0;
    int m_redDots = 0;

    // Takes messages off the far end's queue until a final response turns up, throwing away
    // requests and provisional responses on the way. What it skips is gone for later checks. It
    // does not wait: an empty queue gives nullopt at once.
    std::optional<sipua::SipMessage> nextFinalResponse() {
        while (auto message = m_harness->peer().takeMessage())
            if (message->isResponse() && message->statusCode() >= 200)
                return message;
        return std::nullopt;
    }

    QList<qint64> statuses() const {
        QList<qint64> list;
        // A record without a status becomes -1, so it shows up in the comparison.
        for (const MyCall& record : m_records)
            list.append(record.call_status.value_or(-1));
        return list;
    }

private slots:
    void decisions_data() {
        QTest::addColumn<CallRoutingInput>("input");
        QTest::addColumn<CallRoutingSteps>("expected");
        const auto row = [](const char* name, CallRoutingInput input, Steps steps) {
            QTest::newRow(name) << input << steps.build();
        };
        const auto S = CallSound::Stop;
        // Do-not-disturb refuses whatever the route, and the refusal's failure is recorded with 5.
        row("dnd incoming home", routed(Kind::CallInitiation, true, true, Home, true, 0), {.hangUp = true});
        // Call waiting is off and three calls are waiting, yet the result is the same as on the
        // home page: do-not-disturb is decided before either of them counts.
        row("dnd incoming on call screen", routed(Kind::CallInitiation, true, true, Screen, false, 3),
            {.hangUp = true});
        // An outgoing call refused from the home page still gets its screen. No record is expected
        // yet, because it comes with the failure event that follows the hang-up.
        row("dnd outgoing", routed(Kind::CallInitiation, false, true, Home, true, 0),
            {.screen = true, .hangUp = true});
        row("dnd outgoing from a call screen", routed(Kind::CallInitiation, false, true, Screen, true, 0),
            {.hangUp = true});
        // The same cause without do-not-disturb gives kIncomingFailed in the "declined" row. Here
        // the setting decides the status, and nothing is removed from the waiting list.
        row("dnd refusal failed", routed(Kind::Failed, true, true, Home, true, 0, Cause::Rejected, false, true),
            {.sound = S, .record = MyCall::kDoNotDisturb, .redDot = true});
        // Outgoing calls are recorded here as well, whereas a failed outgoing call without
        // do-not-disturb adds no record.
        row("dnd outgoing cancelled", routed(Kind::Failed, false, true, Screen, true, 0, Cause::Canceled, false, true),
            {.sound = S, .record = MyCall::kDoNotDisturb, .redDot = true});
        row("dnd turned on mid-call", routed(Kind::Hold, true, true, Screen, true, 0), {.hangUp = true});
        // The home shell on top: ring (not a quick call) and open the screen; an outgoing call is recorded.
        row("incoming home", routed(Kind::CallInitiation, true, false, Home, true, 0),
            {.sound = CallSound::Ringtone, .screen = true});
        // With no call on screen, neither the switched-off call waiting nor the two waiting calls
        // matter: the phone rings as usual.
        row("incoming home waiting off", routed(Kind::CallInitiation, true, false, Home, false, 2),
            {.sound = CallSound::Ringtone, .screen = true});
        row("quick call home", routed(Kind::CallInitiation, true, false, Home, true, 0, Cause::None, true), {.screen = true});
        row("outgoing home", routed(Kind::CallInitiation, false, false, Home, true, 0),
            {.screen = true, .record = MyCall::kOutgoing});
        // A second call while a call is on screen.
        row("waiting 0", routed(Kind::CallInitiation, true, false, Screen, true, 0),
            {.sound = CallSound::CallWaitingTone, .queueAdd = true});
        row("waiting 2", routed(Kind::CallInitiation, true, false, Screen, true, 2),
            {.sound = CallSound::CallWaitingTone, .queueAdd = true});
        // Three waiting calls are the limit. One more still sounds the tone and sets the red dot,
        // but is neither listed nor hung up.
        row("waiting full", routed(Kind::CallInitiation, true, false, Screen, true, 3),
            {.sound = CallSound::CallWaitingTone, .redDot = true});
        // No record is expected at this point; it is made when the refusal comes back as a failed
        // call.
        row("waiting off", routed(Kind::CallInitiation, true, false, Screen, false, 0),
            {.redDot = true, .hangUp = true, .bar = true});
        row("outgoing from call screen", routed(Kind::CallInitiation, false, false, Screen, true, 0), {});
        // A consultation before a transfer keeps a record of its own; do-not-disturb refuses it as any call.
        CallRoutingInput consultation = routed(Kind::CallInitiation, false, false, Screen, true, 0);
        // The same input serves both rows. Under do-not-disturb the outgoing record disappears,
        // since the call is hung up instead.
        consultation.consultation = true;
        row("consultation from call screen", consultation, {.record = MyCall::kOutgoing});
        consultation.doNotDisturb = true;
        row("consultation under do-not-disturb", consultation, {.hangUp = true});
        row("incoming elsewhere", routed(Kind::CallInitiation, true, false, Other, true, 0), {});
        row("outgoing elsewhere", routed(Kind::CallInitiation, false, false, Other, true, 0), {});
        // Answers, failures and ends.
        row("incoming accepted", routed(Kind::Accepted, true, false, Screen, true, 0),
            {.sound = S, .record = MyCall::kAnswered});
        // An outgoing call from the home page was recorded when it began, so its answer only stops
        // the sound and adds no second record.
        row("outgoing accepted", routed(Kind::Accepted, false, false, Screen, true, 0), {.sound = S});
        // A call taken over by an INVITE with Replaces goes on with another party, who gets a record of its
        // own, whichever way the call began.
        row("outgoing call replaced", routed(Kind::Replaced, false, false, Screen, true, 0),
            {.record = MyCall::kAnswered});
        row("incoming call replaced", routed(Kind::Replaced, true, false, Screen, true, 1),
            {.record = MyCall::kAnswered});
        // The cause picks the status: Canceled gives kCancelled, while the rejected and unanswered
        // calls below give kIncomingFailed.
        row("caller cancelled", routed(Kind::Failed, true, false, Screen, true, 1, Cause::Canceled, false, true),
            {.sound = S, .queueRemove = true, .record = MyCall::kCancelled, .redDot = true});
        row("declined", routed(Kind::Failed, true, false, Screen, true, 0, Cause::Rejected, false, true),
            {.sound = S, .queueRemove = true, .record = MyCall::kIncomingFailed, .redDot = true});
        // The route is Other here, where a new call would be ignored, but the clean-up after a
        // failure is the same as on the call screen.
        row("no answer", routed(Kind::Failed, true, false, Other, true, 0, Cause::NoAnswer, false, true),
            {.sound = S, .queueRemove = true, .record = MyCall::kIncomingFailed, .redDot = true});
        // There is no record and no red dot, because the user placed this call and did not miss
        // it.
        row("outgoing failed", routed(Kind::Failed, false, false, Screen, true, 0, Cause::Busy, false, true),
            {.sound = S, .queueRemove = true});
        // A normal end neither stops a sound nor records anything; the accepted event has already
        // done so.
        row("ended", routed(Kind::Ended, true, false, Screen, true, 1, Cause::Bye, false, true), {.queueRemove = true});
        row("confirmed", routed(Kind::Confirmed, true, false, Screen, true, 0), {});
        row("progress", routed(Kind::Progress, false, false, Screen, true, 0), {});
    }

    void decisions() {
        QFETCH(CallRoutingInput, input);
        QFETCH(CallRoutingSteps, expected);
        const CallRoutingSteps steps = routeCallEvent(input);
        // Expected for each row, so even an event without any other step raises the window.
        QCOMPARE(steps.raiseWindow, true);
        QCOMPARE(int(steps.sound), int(expected.sound));
        QCOMPARE(steps.openCallScreen, expected.openCallScreen);
        QCOMPARE(steps.addToWaitingCalls, expected.addToWaitingCalls);
        QCOMPARE(steps.removeFromWaitingCalls, expected.removeFromWaitingCalls);
        QCOMPARE(steps.record, expected.record);
        QCOMPARE(steps.setMissedCall, expected.setMissedCall);
        QCOMPARE(steps.hangUp, expected.hangUp);
        QCOMPARE(steps.showMissedCallBar, expected.showMissedCallBar);
    }

    // Five calls go in and call-0 to call-3 stay. Adding call-1 again leaves no second entry
    // behind: removing it by id gives call-0, call-2, call-3. Removing index 1 then takes call-2,
    // and index 7 is out of range and changes nothing. The last entry is call-3 with number 900 +
    // 3. The list holds four, one more than the router fills.
    void waitingListKeepsFourAndRemovesById() {
        CallController calls(nullptr);
        for (int i = 0; i < 5; ++i)
            calls.addCallToQueuefromList({QStringLiteral("call-%1").arg(i), QString::number(900 + i), {}, nullptr});
        QCOMPARE(calls.count(), CallController::kCapacity);
        calls.addCallToQueuefromList({QStringLiteral("call-1"), QStringLiteral("901"), {}, nullptr});
        calls.removeCallToQueuefromList(QStringLiteral("call-1"));
        QCOMPARE(calls.count(), 3);
        calls.removeCall(1);
        QCOMPARE(calls.callQueue().at(0).id, QStringLiteral("call-0"));
        QCOMPARE(calls.callQueue().at(1).id, QStringLiteral("call-3"));
        calls.removeCall(7);
        QCOMPARE(calls.count(), 2);
        QCOMPARE(calls.data(calls.index(1), CallController::NumberRole).toString(), QStringLiteral("903"));
    }

    // Runs before each test and each table row, so no sound, record or route is left over from the
    // one before. If the registration check fails, QTest skips the test function.
    void init() {
        m_harness = std::make_unique<CallHarness>();
        QVERIFY(m_harness->startRegistered());
        m_calls = std::make_unique<CallController>(nullptr);
        m_route = CallRoute::HomePage;
        m_dnd = false;
        m_waiting = true;
        m_member = 42;
        m_sounds.clear();
        m_records.clear();
        m_screens.clear();
        m_bars.clear();
        m_raised = 0;
        m_redDots = 0;
        CallRouterHooks hooks;
        // The hooks read the members at the moment the router asks, so a changed value counts from
        // the next event on.
        hooks.route = [this] { return m_route; };
        hooks.doNotDisturb = [this] { return m_dnd; };
        hooks.callWaiting = [this] { return m_waiting; };
        hooks.sound = [this](CallSound sound) { m_sounds.append(sound); };
        hooks.raiseWindow = [this] { ++m_raised; };
        hooks.setMissedCall = [this] { ++m_redDots; };
        hooks.memberId = [this] { return m_member; };
        hooks.addCall = [this](const MyCall& call) { m_records.append(call); };
        m_router = std::make_unique<CallRouter>(m_harness->agent, *m_calls, hooks);
        // The screens are only noted, not opened. The route therefore stays as it is until the
        // test sets it to CallScreen itself.
        connect(m_router.get(), &CallRouter::callScreenRequested, this,
                [this](sipua::Call* call) { m_screens.append(call); });
        connect(m_router.get(), &CallRouter::waitingCallRefused, this,
                [this](const QString& name) { m_bars.append(name); });
    }

    void cleanup() {
        // The router goes before the harness that owns its agent. The controller stays until the
        // next init() replaces it, when no router uses it any more.
        m_router.reset();
        m_harness.reset();
    }

    // The checks follow the message directly, without turning the event loop, so the router has to
    // act while the INVITE is being handled.
    void incomingRingsOpensAndRecordsTheAnswer() {
        m_harness->peer().sendMessage(inviteFrom("902", "in-1"));
        QCOMPARE(m_screens.size(), 1);
        QCOMPARE(m_sounds, QList<CallSound>{CallSound::Ringtone});
        QVERIFY(m_raised >= 1);
        m_route = CallRoute::CallScreen;
        QVERIFY(m_screens.first()->answer(std::make_shared<sipua::testing::FakeStream>()));
        QCOMPARE(m_sounds.last(), CallSound::Stop);
        QCOMPARE(statuses(), QList<qint64>{MyCall::kAnswered});
        const MyCall& record = m_records.first();
        // The record's id is the signed-in member's number as text. Number and name come from the
        // user part and the display name of the From header.
        QCOMPARE(record.id, QStringLiteral("42"));
        QCOMPARE(record.phone_number, QStringLiteral("902"));
        QCOMPARE(record.full_name, QStringLiteral("Bot 902"));
        QVERIFY(record.time.has_value());
    }

    // Another party takes the call over (an attended transfer on the far side): the same screen, a record
    // of its own.
    void aReplacedCallKeepsItsScreenAndRecordsTheNewParty() {
        m_harness->peer().sendMessage(inviteFrom("902", "in-1"));
        QCOMPARE(m_screens.size(), 1);
        m_route = CallRoute::CallScreen;
        sipua::Call* call = m_screens.first();
        QVERIFY(call->answer(std::make_shared<sipua::testing::FakeStream>()));
        // This response is kept because its To header carries the tag the agent chose, which both
        // the ACK and the Replaces header need.
        const auto ok = nextFinalResponse();
        QCOMPARE(ok->statusCode(), 200);
        sipua::SipMessage ack = inviteFrom("902", "in-1", "ACK");
        // Without the agent's tag the ACK would not belong to the dialog it is meant to confirm.
        ack.setHeader("To", ok->header("To"));
        m_harness->peer().sendMessage(ack);
        sipua::SipMessage replacing = inviteFrom("903", "in-2");
        // Names the dialog to be taken over as the agent sees it: to-tag is its own tag and
        // from-tag the first caller's, t followed by in-1.
        replacing.addHeader("Replaces", "in-1;to-tag=" + ok->toTag() + ";from-tag=tin-1");
        m_harness->peer().sendMessage(replacing);
        // The second 200 goes to the new INVITE, although the test answers nothing itself: a
        // replacing call is accepted without ringing or waiting.
        QCOMPARE(nextFinalResponse()->statusCode(), 200);
        QCOMPARE(m_screens.size(), 1);
        QCOMPARE(m_calls->count(), 0);
        QCOMPARE(statuses(), (QList<qint64>{MyCall::kAnswered, MyCall::kAnswered}));
        QCOMPARE(m_records.last().phone_number, QStringLiteral("903"));
        QCOMPARE(m_records.last().full_name, QStringLiteral("Bot 903"));
        QCOMPARE(m_sounds.count(CallSound::Ringtone), 1);
    }

    // The ringtone stops when the answer is sent on its way, before the agent reports the call accepted.
    void answeringStopsTheRingtone() {
        m_harness->peer().sendMessage(inviteFrom("902", "in-answering"));
        QCOMPARE(m_sounds, QList<CallSound>{CallSound::Ringtone});
        // answer() is not called here, so the stop can only come from the announcement.
        m_calls->announceAnswering(m_screens.first());
        QCOMPARE(m_sounds, (QList<CallSound>{CallSound::Ringtone, CallSound::Stop}));
    }

    void doNotDisturbRefusesWith480AndRecordsOnce() {
        m_dnd = true;
        m_harness->peer().sendMessage(inviteFrom("903", "in-dnd"));
        const auto refusal = nextFinalResponse();
        QVERIFY(refusal);
        QCOMPARE(refusal->statusCode(), 480);
        QVERIFY(m_screens.isEmpty());
        QVERIFY(!m_sounds.contains(CallSound::Ringtone));
        // Refusing leads to a second event, the failure of the same call. Only that one records
        // it, which is why there is one entry and one red dot.
        QCOMPARE(statuses(), QList<qint64>{MyCall::kDoNotDisturb});
        QCOMPARE(m_redDots, 1);
    }

    void doNotDisturbCancelsADialledCallBeforeItsInvite() {
        m_dnd = true;
        sipua::Call* call = m_harness->agent.call(QStringLiteral("901"), std::make_shared<sipua::testing::FakeStream>());
        // The refusal happens while the call is being set up, so agent.call() may return null or a
        // call that is already over. Both count as cancelled.
        QVERIFY(!call || call->isEnded());
        QVERIFY(!m_harness->next("INVITE"));
        QCOMPARE(statuses(), QList<qint64>{MyCall::kDoNotDisturb});
        QCOMPARE(m_records.first().phone_number, QStringLiteral("901"));
        // Its screen was asked for before the refusal, so that it can say why the call ended.
        QCOMPARE(m_screens.size(), 1);
    }

    // A dialled call's screen is built on the next turn of the loop, whether or not its INVITE has left; an
    // incoming call in between finds the screen taken and waits rather than opening a second one.
    void dialledCallGetsItsScreenOnTheNextTurn() {
        sipua::Call* call = m_harness->agent.call(QStringLiteral("901"), std::make_shared<sipua::testing::FakeStream>());
        QVERIFY(call);
        QVERIFY(m_screens.isEmpty());
        QVERIFY(m_harness->next("INVITE"));
        m_harness->peer().sendMessage(inviteFrom("902", "in-meanwhile"));
        // The route still says home page here, so the route alone would have opened a second
        // screen. The dialled call's pending screen has to count as taken.
        QCOMPARE(m_calls->count(), 1);
        // Turns the event loop until the request arrives. Comparing the whole list also shows that
        // the waiting call got no screen.
        QTRY_COMPARE(m_screens, QList<sipua::Call*>{call});
        QCOMPARE(statuses().first(), MyCall::kOutgoing);
    }

    void dialledCallWithoutAnOfferGetsNoScreen() {
        // With the media side failing there is no offer to send, so the call ends before its
        // INVITE.
        m_harness->media.setFailing(true);
        m_harness->agent.call(QStringLiteral("901"), std::make_shared<sipua::testing::FakeStream>());
        QVERIFY(!m_harness->next("INVITE"));
        // Gives a postponed screen request time to show up; checking at once would pass even if
        // one were still to come.
        QTest::qWait(20);
        QVERIFY(m_screens.isEmpty());
    }

    void secondCallWithoutCallWaitingIsRefusedWithTheBar() {
        m_harness->peer().sendMessage(inviteFrom("902", "in-first"));
        m_route = CallRoute::CallScreen;
        m_waiting = false;
        // Empties the queue of responses to the first call, so that the next final one is the
        // refusal of the second.
        while (m_harness->peer().takeMessage()) {
        }
        m_harness->peer().sendMessage(inviteFrom("904", "in-second"));
        const auto refusal = nextFinalResponse();
        QVERIFY(refusal);
        QCOMPARE(refusal->statusCode(), 480);
        QCOMPARE(refusal->callId(), QByteArray("in-second"));
        QCOMPARE(m_bars, QStringList{QStringLiteral("Bot 904")});
        // Only the refused call is recorded. The first is still ringing and gets its record when
        // it is answered or fails.
        QCOMPARE(statuses(), QList<qint64>{MyCall::kIncomingFailed});
        QCOMPARE(m_screens.size(), 1);
        QCOMPARE(m_calls->count(), 0);
    }

    void waitingCallsJoinUpToThreeAndLeaveWhenTheCallerGivesUp() {
        m_harness->peer().sendMessage(inviteFrom("902", "in-first"));
        m_route = CallRoute::CallScreen;
        // Callers 905 to 908 arrive with the Call-IDs in-w0 to in-w3. The first three are listed;
        // the fourth adds only its tone and the red dot, hence four tones, three entries and one
        // dot.
        for (int i = 0; i < 4; ++i)
            m_harness->peer().sendMessage(inviteFrom(QByteArray::number(905 + i), "in-w" + QByteArray::number(i)));
        QCOMPARE(m_calls->count(), 3);
        QCOMPARE(m_sounds.count(CallSound::CallWaitingTone), 4);
        QCOMPARE(m_redDots, 1);
        // Has the Call-ID of the second waiting call, so 905 and 907 remain and 907 moves up to
        // index 1.
        m_harness->peer().sendMessage(inviteFrom("906", "in-w1", "CANCEL"));
        QCOMPARE(m_calls->count(), 2);
        QCOMPARE(m_calls->callQueue().at(1).remoteIdentity, QStringLiteral("907"));
        QCOMPARE(statuses(), QList<qint64>{MyCall::kCancelled});
    }

    void nothingIsRecordedAfterSignOut() {
        // The call still arrives and asks for its screen, and hanging it up would normally give a
        // record. Without a member there is nobody to file it under, so the list stays empty.
        m_member.reset();
        m_harness->peer().sendMessage(inviteFrom("902", "in-late"));
        QVERIFY(m_screens.first()->hangup());
        QVERIFY(m_records.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CallRoutingTest)
#include "tst_callrouting.moc"
