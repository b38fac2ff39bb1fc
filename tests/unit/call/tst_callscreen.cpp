// The call screen's logic: the state its call's events leave (layout, status line, highlight) as tables,
// the duration and waiting texts, and the controller over an agent with a scripted far end: answering with
// the stored microphone, the keypad's INFO bodies, mute with its tone 8, hold, and the end of a call with
// or without calls waiting.

#include "call/calldevices.h"
#include "call/callscreencontroller.h"
#include "call/callscreenstate.h"
#include "callharness.h"
#include "core/preferences.h"
#include "scratchpreferences.h"
#include "phone/callcontroller.h"

#include <QSignalSpy>
#include <QTest>
#include <sipua/call.h>

using namespace merovox;
using Kind = sipua::CallEvent::Kind;

// Makes the list a meta type, which QTest needs to keep it in a table column.
Q_DECLARE_METATYPE(QList<sipua::CallEvent::Kind>)

namespace {

// Stands in for the machine's audio devices. It records what the screen asks for, and a test
// changes the list directly; that change is silent until the test also emits devicesChanged.
class FakeDevices final : public CallDevices {
public:
    // The order counts: the tests expect mic-b at index 1 of the microphones and spk-a at index 0
    // of the speakers, although spk-a is third in this mixed list.
    media::MediaDeviceList list{{"mic-a", "audioinput", "Microphone A"},
                                {"mic-b", "audioinput", "Microphone B"},
                                {"spk-a", "audiooutput", "Speaker A"}};
    QList<QVariantMap> captures;
    QStringList inputs;
    QStringList outputs;
    // While this is set, capture() gives a null stream, but still records the constraints, so a
    // failed attempt can be checked too.
    bool captureFails = false;

    media::MediaDeviceList devices() override { return list; }
    sipua::MediaStreamPtr capture(const QVariantMap& constraints) override {
        captures.append(constraints);
        return captureFails ? nullptr : std::make_shared<sipua::testing::FakeStream>();
    }
    void selectAudioInput(const QString& id) override { inputs.append(id); }
    bool selectAudioOutput(const QString& id) override {
        outputs.append(id);
        return true;
    }
};

// Builds an INVITE from a far party without a display name. The Call-ID also makes up the branch
// and the From tag, so each call in a test needs its own: "w2" gives the branch ending in w2 and
// the tag tw2, and the waiting call's id is later expected to be the two joined, w2tw2.
sipua::SipMessage inviteFrom(const QByteArray& from, const QByteArray& callId) {
    sipua::SipMessage invite = sipua::SipMessage::request("INVITE", "sip:ours@x.invalid;transport=ws");
    invite.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bK" + callId);
    invite.addHeader("From", "<sip:" + from + "@demo.merovox.test>;tag=t" + callId);
    invite.addHeader("To", "<sip:201@demo.merovox.test>");
    invite.addHeader("Call-ID", callId);
    invite.addHeader("CSeq", "1 INVITE");
    invite.addHeader("Contact", "<sip:" + from + "@peer.invalid;transport=ws>");
    invite.setBody(sipua::testing::FakeMediaFactory::sdp(sipua::MediaDirection::SendRecv), "application/sdp");
    return invite;
}

// The constraints expected when the screen opens and when a microphone is chosen in the dialog:
// this device and no other. Answering a call uses a different, softer form.
QVariantMap exactDevice(const QString& id) {
    return {{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", id}}}}}};
}

} // namespace

// Each test gets its own preferences, registered agent and devices from init(), and reaches them
// through the installed CallScreenServices. A test plays the far end itself: it sends messages
// through the harness's peer and reads what the agent sent back.
class CallScreenTest : public QObject {
    Q_OBJECT

private:
    // The installed services hold raw pointers to the objects owned here, so these have to live as
    // long as a screen may use the services.
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<CallHarness> m_harness;
    std::unique_ptr<CallController> m_calls;
    std::unique_ptr<FakeDevices> m_devices;

    // Opens a screen the way the tests need it: the call is set before open(), and one turn of the
    // event loop lets queued work run before anything is checked. The caller owns the screen, and
    // destroying it ends its time as the open call screen.
    std::unique_ptr<CallScreenController> screenFor(sipua::Call* call) {
        auto screen = std::make_unique<CallScreenController>();
        screen->setCall(call);
        screen->open();
        QCoreApplication::processEvents();
        return screen;
    }

    // Empties the peer's whole queue and keeps the requests with this method. Responses and other
    // requests are lost, so two methods cannot be collected from the same batch. Tests also call
    // it with the result ignored, to drop what was sent before the step they check.
    QList<sipua::SipMessage> sent(const QByteArray& method) {
        QList<sipua::SipMessage> list;
        while (auto message = m_harness->peer().takeMessage())
            if (message->isRequest() && message->method() == method)
                list.append(*message);
        return list;
    }

private slots:
    // Each row's events are applied in order to a fresh state, and the three results are then read
    // once. The incoming and nobodyWaiting columns are not part of the state; they are passed in
    // when the status line is asked for.
    void layoutAndStatusLine_data() {
        QTest::addColumn<QList<Kind>>("events");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("nobodyWaiting");
        QTest::addColumn<bool>("ringing");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("highlighted");
        using L = QList<Kind>;
        QTest::newRow("incoming rings") << L{} << true << true << true << "Incoming Call" << false;
        // A waiting call takes away the "Incoming Call" text but not the ringing layout.
        QTest::newRow("incoming with waiting calls") << L{} << true << false << true << "" << false;
        QTest::newRow("outgoing dials") << L{Kind::Connecting, Kind::Progress} << false << true << true << "Dialing"
                                        << false;
        // Media can arrive before the answer, so a stream alone must not end the ringing.
        QTest::newRow("stream keeps ringing") << L{Kind::Stream} << false << true << true << "Dialing" << false;
        QTest::newRow("accepted") << L{Kind::Accepted} << false << true << false << "" << false;
        // Confirmed ends the ringing by itself, without an Accepted before it.
        QTest::newRow("confirmed incoming") << L{Kind::Confirmed} << true << true << false << "" << false;
        QTest::newRow("muted") << L{Kind::Accepted, Kind::Muted} << true << true << false << "Muted" << true;
        QTest::newRow("held") << L{Kind::Accepted, Kind::Hold} << true << true << false << "On-Hold" << true;
        // Muted covers On-Hold, but the hold is not forgotten: the next row unmutes and gets
        // On-Hold back. Mute and hold therefore have to be kept apart and not as one last text.
        QTest::newRow("mute while held") << L{Kind::Accepted, Kind::Hold, Kind::Muted} << true << true << false
                                         << "Muted" << true;
        QTest::newRow("unmute while held") << L{Kind::Accepted, Kind::Hold, Kind::Muted, Kind::Unmuted} << true
                                           << true << false << "On-Hold" << true;
        QTest::newRow("unhold clears") << L{Kind::Accepted, Kind::Hold, Kind::Muted, Kind::Unmuted, Kind::Unhold}
                                       << true << true << false << "" << false;
        // The reverse case: ending the hold must leave the mute and its text in place.
        QTest::newRow("unhold while muted") << L{Kind::Accepted, Kind::Muted, Kind::Hold, Kind::Unhold} << false
                                            << true << false << "Muted" << true;
        QTest::newRow("refer is connected") << L{Kind::Accepted, Kind::Refer} << false << true << false << ""
                                            << false;
        QTest::newRow("reconnecting") << L{Kind::Accepted, Kind::Reconnecting} << false << true << false
                                      << "Reconnecting…" << true;
        // Reconnecting stays on top even of a mute that comes after it.
        QTest::newRow("mute while reconnecting") << L{Kind::Accepted, Kind::Reconnecting, Kind::Muted} << false
                                                 << true << false << "Reconnecting…" << true;
        QTest::newRow("reconnected") << L{Kind::Accepted, Kind::Reconnecting, Kind::Reconnected} << false << true
                                     << false << "" << false;
        // The mute was set before the path was lost and has to show again once it is back.
        QTest::newRow("reconnected while muted")
            << L{Kind::Accepted, Kind::Muted, Kind::Reconnecting, Kind::Reconnected} << false << true << false
            << "Muted" << true;
        QTest::newRow("ended") << L{Kind::Accepted, Kind::Ended} << false << true << false << "" << false;
        // A failure ends the ringing layout, yet the line still reads "Incoming Call" and is not
        // highlighted.
        QTest::newRow("failed before answer") << L{Kind::Failed} << true << true << false << "Incoming Call"
                                              << false;
    }

    void layoutAndStatusLine() {
        QFETCH(QList<Kind>, events);
        QFETCH(bool, incoming);
        QFETCH(bool, nobodyWaiting);
        CallScreenState state;
        for (Kind kind : events)
            state.apply(kind);
        QTEST(state.isRinging(), "ringing");
        QTEST(state.statusLine(incoming, nobodyWaiting), "line");
        QTEST(state.statusHighlighted(), "highlighted");
    }

    // apply() also returns what the controller has to do for an event. All the steps here run on
    // one state, so their order is part of the test.
    void effects() {
        CallScreenState state;
        QCOMPARE(state.apply(Kind::Connecting), CallScreenState::Effect::None);
        QCOMPARE(state.apply(Kind::Stream), CallScreenState::Effect::AttachStream);
        QCOMPARE(state.apply(Kind::Accepted), CallScreenState::Effect::StartTimer);
        // Accepted has already started the timer. Confirmed follows it in a normal call and must
        // not start it a second time.
        QCOMPARE(state.apply(Kind::Confirmed), CallScreenState::Effect::None);
        // Restoring the path neither ends the call nor starts its timer again.
        QCOMPARE(state.apply(Kind::Reconnecting), CallScreenState::Effect::None);
        QCOMPARE(state.apply(Kind::Reconnected), CallScreenState::Effect::None);
        // The same event gave None as the first step. After the answer it means hanging up, so the
        // effect depends on what came before and not on the event alone.
        QCOMPARE(state.apply(Kind::Connecting), CallScreenState::Effect::HangUp);
        QCOMPARE(state.apply(Kind::Ended), CallScreenState::Effect::End);
    }

    // Both texts are made from the same number of seconds, but the waiting text stops at three
    // minutes while the duration runs on.
    void texts_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("waiting");
        QTest::newRow("start") << qint64(0) << "00:00:00" << "00:00";
        QTest::newRow("one second") << qint64(1) << "00:00:01" << "00:01";
        QTest::newRow("minutes") << qint64(150) << "00:02:30" << "02:30";
        QTest::newRow("three minutes") << qint64(180) << "00:03:00" << "03:00";
        // 181 seconds is the first value past the limit: the duration moves to 00:03:01 and the
        // waiting text stays at 03:00.
        QTest::newRow("stays at three") << qint64(181) << "00:03:01" << "03:00";
        // 3725 is 1 hour (3600), 2 minutes (120) and 5 seconds.
        QTest::newRow("3725") << qint64(3725) << "01:02:05" << "03:00";
        // Sixty full hours wrap to 00, which leaves the 7 seconds.
        QTest::newRow("hours wrap at 60") << qint64(60 * 3600 + 7) << "00:00:07" << "03:00";
    }

    void texts() {
        QFETCH(qint64, seconds);
        QTEST(callDurationText(seconds), "duration");
        QTEST(waitingTimeText(seconds), "waiting");
    }

    // What a dialled call's screen says before it closes, by how the call ended.
    void failureWords_data() {
        // Kind and cause travel as plain ints and are cast back in failureWords(), so neither enum
        // has to be a meta type for its column.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("cause");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("doNotDisturb");
        QTest::addColumn<QString>("text");
        using C = sipua::CallCause;
        // The typed parameters let the compiler catch a kind and a cause in the wrong order, which
        // a row of ints would hide.
        const auto row = [](const char* name, Kind kind, C cause, bool remote, bool incoming, bool dnd,
                            const char* text) {
            QTest::newRow(name) << int(kind) << int(cause) << remote << incoming << dnd
                                << QString::fromLatin1(text);
        };
        row("486 busy", Kind::Failed, C::Busy, true, false, false, "Busy");
        row("404 not found", Kind::Failed, C::NotFound, true, false, false, "Not found");
        row("408 timeout", Kind::Failed, C::RequestTimeout, true, false, false, "No answer");
        row("no answer", Kind::Failed, C::NoAnswer, false, false, false, "No answer");
        row("603 declined", Kind::Failed, C::Rejected, true, false, false, "Declined");
        row("480 unavailable", Kind::Failed, C::Unavailable, true, false, false, "Unavailable");
        row("503 service unavailable", Kind::Failed, C::ConnectionError, true, false, false, "Call failed");
        row("media failed", Kind::Failed, C::WebRtcError, false, false, false, "Call failed");
        // The same cause as the do-not-disturb row below, but from the remote side and without the
        // flag, so the text stays empty and the screen has nothing to explain.
        row("member hung up (487)", Kind::Failed, C::Canceled, true, false, false, "");
        row("refused by do-not-disturb", Kind::Failed, C::Canceled, false, false, true, "Do not Disturb");
        row("incoming: caller gave up", Kind::Failed, C::Canceled, true, true, false, "");
        // Kind, cause and originator are those of the first row. Only the direction differs, and
        // that alone turns "Busy" into no text.
        row("incoming: refused here", Kind::Failed, C::Busy, true, true, false, "");
        // Ended, unlike Failed, means the call had been answered, so no reason is given.
        row("ended after the answer", Kind::Ended, C::Bye, true, false, false, "");
    }

    void failureWords() {
        QFETCH(int, kind);
        QFETCH(int, cause);
        QFETCH(bool, remote);
        QFETCH(bool, incoming);
        QFETCH(bool, doNotDisturb);
        sipua::CallEvent event;
        event.kind = Kind(kind);
        event.cause = sipua::CallCause(cause);
        event.originator = remote ? sipua::Originator::Remote : sipua::Originator::Local;
        QTEST(failureText(event, incoming, doNotDisturb), "text");
    }

    // Runs before each test. The services are filled completely and installed last, so a screen
    // created afterwards finds the fakes and not a half-built set.
    void init() {
        m_preferences = std::make_unique<testing::ScratchPreferences>(QStringLiteral("merovox-test-callscreen"));
        // A false result from open() is the one that lets the setup go on, the reverse of
        // startRegistered() below.
        QVERIFY(!m_preferences->open());
        m_harness = std::make_unique<CallHarness>();
        QVERIFY(m_harness->startRegistered());
        m_calls = std::make_unique<CallController>(nullptr);
        m_devices = std::make_unique<FakeDevices>();
        CallScreenServices services;
        services.devices = m_devices.get();
        services.preferences = m_preferences.get();
        services.calls = m_calls.get();
        // Only 202 is a known contact. The space after "Ann" is deliberate test data: the screen
        // has to show the name exactly as it is given. Other numbers yield nullopt, which sends
        // the screen to its fallbacks.
        services.contactName = [](const QString& number) -> std::optional<QString> {
            if (number == QLatin1String("202"))
                return QStringLiteral("Ann ");
            return std::nullopt;
        };
        // Dials through the harness's agent, so this function must not be called once the harness
        // is gone.
        services.dial = [this](const QString& target) {
            return m_harness->agent.call(target, std::make_shared<sipua::testing::FakeStream>());
        };
        services.clock = &m_harness->clock;
        CallScreenServices::install(services);
    }

    // The services are taken away first because they point at the harness's clock and dial through
    // its agent; the harness can go only after that. The other objects stay until the next init()
    // replaces them.
    void cleanup() {
        CallScreenServices::install(std::nullopt);
        m_harness.reset();
    }

    void opensWithTheCallerAndTheStoredDevices() {
        m_preferences->addAudioInput("mic-b", "Microphone B");
        // This output is stored but not among the fake's devices, so the screen has to fall back
        // to the speaker that is there, spk-a.
        m_preferences->addAudioOutput("gone", "Unplugged");
        sipua::Call* call = m_harness->incoming("ringing");
        QVERIFY(call);
        auto screen = screenFor(call);
        QCOMPARE(screen->callerName(), QStringLiteral("Ann "));
        QCOMPARE(screen->number(), QStringLiteral("202"));
        QCOMPARE(screen->statusLine(), QStringLiteral("Incoming Call"));
        QVERIFY(screen->ringing());
        QVERIFY(m_calls->callScreenOpen());
        // Comparing the whole list also proves that opening captured exactly once.
        QCOMPARE(m_devices->captures, QList<QVariantMap>{exactDevice("mic-b")});
        QCOMPARE(m_devices->outputs, QStringList{"spk-a"});
        // Nothing closes the screen by hand here; its destruction alone has to clear the open
        // flag.
        screen.reset();
        QVERIFY(!m_calls->callScreenOpen());
    }

    void nameFallsBackToDisplayNameThenNumber() {
        m_harness->peer().sendMessage(inviteFrom("905", "plain"));
        // callEvents.last() is the newest event of the agent, so the call must be fetched before
        // another message brings in a further event. The same pattern is used wherever a test
        // sends its own INVITE.
        auto screen = screenFor(m_harness->callEvents.last().first);
        QCOMPARE(screen->callerName(), QStringLiteral("905"));
        // The contact's name wins over the display name "x" handed in with the number.
        QCOMPARE(screen->nameFor("202", "x"), QStringLiteral("Ann "));
    }

    void answerCapturesTheStoredMicrophoneFirst() {
        sipua::Call* call = m_harness->incoming("ringing");
        auto screen = screenFor(call);
        // Opening the screen has already captured once; without the clearing, first() below would
        // find that capture and not the one made by accept().
        m_devices->captures.clear();
        m_devices->captureFails = true;
        screen->accept();
        // Without a microphone the call must stay unanswered, so that accept() can be tried again
        // once capturing works.
        QVERIFY(!call->isEstablished());
        // No microphone is stored yet, so accept() asks for any audio device.
        QCOMPARE(m_devices->captures.first(), (QVariantMap{{"audio", true}, {"video", false}}));
        m_preferences->addAudioInput("mic-a", "Microphone A");
        m_devices->captureFails = false;
        screen->accept();
        // With a stored microphone, answering names it as an optional wish and not as an exact
        // demand, unlike the capture made on opening.
        const QVariantMap optional{{"optional", QVariantList{QVariantMap{{"sourceId", "mic-a"}}}}};
        QCOMPARE(m_devices->captures.last(), (QVariantMap{{"audio", optional}, {"video", false}}));
        QVERIFY(call->isEstablished());
        QVERIFY(!screen->ringing());
    }

    // Follows both ways into the keypad, single keys and typed text, and checks the shown digits
    // and the INFO requests separately, since not every edit sends something.
    void keypadSendsOneInfoPerKey() {
        sipua::Call* call = m_harness->incoming();
        auto screen = screenFor(call);
        // Drops what setting up the call left in the peer's queue.
        sent("INFO");
        screen->keypad()->pressKey("5");
        screen->keypad()->pressKey("#");
        const auto infos = sent("INFO");
        QCOMPARE(infos.size(), 2);
        QCOMPARE(infos.at(0).header("Content-Type"), QByteArray("application/dtmf-relay"));
        QCOMPARE(infos.at(0).body(), QByteArray("Signal=5\r\nDuration=10"));
        QCOMPARE(infos.at(1).body(), QByteArray("Signal=#\r\nDuration=10"));
        QVERIFY(!infos.at(0).hasHeader("Content-Disposition"));
        QCOMPARE(screen->keypad()->text(), QStringLiteral("5#"));
        screen->keypad()->deleteLastDigit();
        QCOMPARE(screen->keypad()->text(), QStringLiteral("5"));
        // typeText() receives the field's whole text, not the new character. The field holds "5"
        // at this point, so "57" adds a 7 and has to send just that.
        screen->keypad()->typeText("57");
        // The typed star is neither kept in the text nor sent.
        screen->keypad()->typeText("57*");
        QCOMPARE(screen->keypad()->text(), QStringLiteral("57"));
        screen->keypad()->clearDigits();
        QCOMPARE(screen->keypad()->text(), QString());
        // Covers everything since the last look: deleting a digit, both typeText() calls and the
        // clearing. One INFO, for the 7, is all that may have left.
        const auto typed = sent("INFO");
        QCOMPARE(typed.size(), 1);
        QCOMPARE(typed.first().body(), QByteArray("Signal=7\r\nDuration=10"));
    }

    void keyOnARingingCallIsShownButNotSent() {
        auto screen = screenFor(m_harness->incoming("ringing"));
        // Clears the queue, so that the empty list at the end speaks for the key press alone.
        sent("INFO");
        screen->keypad()->pressKey("1");
        QCOMPARE(screen->keypad()->text(), QStringLiteral("1"));
        QVERIFY(sent("INFO").isEmpty());
    }

    void unmuteSendsTone8() {
        sipua::Call* call = m_harness->incoming();
        auto screen = screenFor(call);
        screen->toggleMute();
        QVERIFY(screen->audioMuted());
        QCOMPARE(screen->statusLine(), QStringLiteral("Muted"));
        // Muting must not send the tone; it belongs to the unmuting below.
        QVERIFY(m_harness->media.last()->tones.isEmpty());
        screen->toggleMute();
        QVERIFY(!screen->audioMuted());
        // The tone is looked for after a second on the manual clock, as tones are sent by timer
        // and that clock moves only when told to.
        m_harness->clock.advance(1000);
        QCOMPARE(m_harness->media.last()->tones.size(), 1);
        QCOMPARE(m_harness->media.last()->tones.first().tone, '8');
    }

    void holdFollowsTheEvents() {
        sipua::Call* call = m_harness->incoming();
        auto screen = screenFor(call);
        screen->toggleHold();
        // The hold is a re-INVITE, and it is kept because the reply has to be built from it.
        const auto reinvites = sent("INVITE");
        QCOMPARE(reinvites.size(), 1);
        // The far end agrees to receive only. The hold is checked after this answer, since a
        // request that has merely been sent does not put the call on hold.
        m_harness->peer().sendMessage(CallHarness::reply(
            reinvites.first(), 200, sipua::testing::FakeMediaFactory::sdp(sipua::MediaDirection::RecvOnly)));
        QVERIFY(screen->onHold());
        QCOMPARE(screen->statusLine(), QStringLiteral("On-Hold"));
    }

    // A third party takes the call over: the screen stays, with the new far party's number and name.
    void aReplacedCallShowsTheNewParty() {
        sipua::Call* call = m_harness->incoming();
        auto screen = screenFor(call);
        QCOMPARE(screen->callerName(), QStringLiteral("Ann "));
        QSignalSpy farParty(screen.get(), &CallScreenController::farPartyChanged);
        QSignalSpy close(screen.get(), &CallScreenController::closeRequested);
        sipua::SipMessage replacing = inviteFrom("905", "taking-over");
        // Replaces names the dialog to take over by its Call-ID and both tags, seen from the
        // receiver: the agent's own tag is the to-tag and the first caller's is the from-tag. With
        // a wrong one, no call would match.
        replacing.addHeader("Replaces", "incoming-1;to-tag=" + m_harness->ourTag + ";from-tag=caller");
        m_harness->peer().sendMessage(replacing);
        QCOMPARE(farParty.size(), 1);
        QCOMPARE(screen->number(), QStringLiteral("905"));
        QCOMPARE(screen->callerName(), QStringLiteral("905"));
        // The replaced call had been answered, so its successor must not ring or show "Incoming
        // Call" again.
        QVERIFY(!screen->ringing());
        QCOMPARE(screen->statusLine(), QString());
        QVERIFY(close.isEmpty());
        // The Call object stays the same and only its far party changes, so pointers held to it
        // remain good.
        QCOMPARE(screen->call(), call);
    }

    void durationRunsOnceFromTheAnswer() {
        sipua::Call* call = m_harness->incoming("ringing");
        auto screen = screenFor(call);
        screen->accept();
        // The ACK brings the confirmation after the acceptance, which is the moment when a timer
        // could wrongly be started again.
        m_harness->peer().sendMessage(m_harness->peerRequest("ACK", 1));
        // The label runs in real time; the manual clock is not advanced in this test.
        QTRY_COMPARE_WITH_TIMEOUT(screen->timeLabel(), QStringLiteral("00:00:01"), 1800);
        // The wait begins just after the label turned to 1, so about 2.1 seconds have passed at
        // its end. A duration that counted double would be beyond 2 by then.
        QTest::qWait(1100);
        QCOMPARE(screen->timeLabel(), QStringLiteral("00:00:02"));
    }

    void endWithNobodyWaitingCloses() {
        auto screen = screenFor(m_harness->incoming("ringing"));
        QSignalSpy close(screen.get(), &CallScreenController::closeRequested);
        screen->hangUp();
        // Closing may come through the event loop, so the test waits for it; the exact size also
        // rules out a second request that came with it.
        QTRY_COMPARE(close.size(), 1);
        QVERIFY(!m_calls->callScreenOpen());
    }

    // A refused dialled call says why, with no controls, and only then closes; a hang-up closes at once.
    void refusedDialledCallSaysWhyBeforeClosing() {
        // Covers the two ends of a dialled call in turn, first one refused by the far end and then
        // one hung up here, because only the refusal may delay the closing.
        sipua::Call* call =
            m_harness->agent.call(QStringLiteral("901"), std::make_shared<sipua::testing::FakeStream>());
        QVERIFY(call);
        auto screen = screenFor(call);
        const auto invites = sent("INVITE");
        QCOMPARE(invites.size(), 1);
        QCOMPARE(screen->statusLine(), QStringLiteral("Dialing"));
        QSignalSpy close(screen.get(), &CallScreenController::closeRequested);
        m_harness->peer().sendMessage(CallHarness::reply(invites.first(), 486));
        QVERIFY(screen->failed());
        QCOMPARE(screen->statusLine(), QStringLiteral("Busy"));
        QVERIFY(screen->statusHighlighted());
        // The screen no longer counts as open although it still shows the reason.
        QVERIFY(!m_calls->callScreenOpen());
        // If the close were merely queued, this turn of the event loop would deliver it. The empty
        // spy shows that it is really held back.
        QCoreApplication::processEvents();
        QVERIFY(close.isEmpty());
        // The pause before closing passes in real time, so the limit is generous.
        QTRY_COMPARE_WITH_TIMEOUT(close.size(), 1, 10000);

        sipua::Call* next =
            m_harness->agent.call(QStringLiteral("902"), std::make_shared<sipua::testing::FakeStream>());
        auto hungUp = screenFor(next);
        const auto ringing = sent("INVITE");
        QCOMPARE(ringing.size(), 1);
        // A CANCEL may be sent only after a provisional response has come in, so the far end has
        // to ring before hangUp().
        m_harness->peer().sendMessage(CallHarness::reply(ringing.first(), 180));
        QSignalSpy closeAtOnce(hungUp.get(), &CallScreenController::closeRequested);
        hungUp->hangUp();
        QCOMPARE(sent("CANCEL").size(), 1);
        // 487 is the final answer to the cancelled INVITE and ends the call.
        m_harness->peer().sendMessage(CallHarness::reply(ringing.first(), 487));
        // One turn of the event loop is enough here, where the refused call above was still on
        // screen after it.
        QCoreApplication::processEvents();
        QCOMPARE(closeAtOnce.size(), 1);
        QVERIFY(!hungUp->failed());
    }

    // The answer is announced as it leaves, so the ringtone stops before the agent reports the call accepted.
    void answerIsAnnouncedOnce() {
        auto screen = screenFor(m_harness->incoming("ringing"));
        QSignalSpy answering(m_calls.get(), &CallController::answering);
        screen->accept();
        // A second press, as from a double click, must not announce the answer again.
        screen->accept();
        QCOMPARE(answering.size(), 1);
    }

    void takeButtonHandsOverToTheChosenCall() {
        sipua::Call* current = m_harness->incoming();
        auto screen = screenFor(current);
        // Two more calls arrive during the first. The test puts them into the waiting list itself,
        // in the order w1, w2.
        m_harness->peer().sendMessage(inviteFrom("905", "w1"));
        sipua::Call* first = m_harness->callEvents.last().first;
        m_harness->peer().sendMessage(inviteFrom("906", "w2"));
        sipua::Call* second = m_harness->callEvents.last().first;
        m_calls->addCallToQueuefromList(WaitingCall::of(first));
        m_calls->addCallToQueuefromList(WaitingCall::of(second));
        QCOMPARE(screen->statusLine(), QString());
        QSignalSpy handOver(screen.get(), &CallScreenController::handOverRequested);
        // The index counts from 0, so this takes the second waiting call and must leave the first
        // in the list.
        screen->takeWaiting(1);
        QTRY_COMPARE(handOver.size(), 1);
        QCOMPARE(handOver.first().at(0).value<QObject*>(), second);
        // The second argument is true for a call the user took. It is false in the next test,
        // where a waiting call comes up without having been chosen.
        QCOMPARE(handOver.first().at(1).toBool(), true);
        QCOMPARE(m_calls->count(), 1);
        QCOMPARE(m_calls->callQueue().first().id, first->id());
    }

    void endWithoutTakeShowsTheFirstWaitingCallRinging() {
        auto screen = screenFor(m_harness->incoming());
        m_harness->peer().sendMessage(inviteFrom("905", "w1"));
        sipua::Call* first = m_harness->callEvents.last().first;
        m_calls->addCallToQueuefromList(WaitingCall::of(first));
        QSignalSpy handOver(screen.get(), &CallScreenController::handOverRequested);
        // The far end hangs up while a call waits, so the screen asks for a hand-over, and the
        // waiting call has to leave the list with it.
        m_harness->peer().sendMessage(m_harness->peerRequest("BYE"));
        QTRY_COMPARE(handOver.size(), 1);
        QCOMPARE(handOver.first().at(0).value<QObject*>(), first);
        QCOMPARE(handOver.first().at(1).toBool(), false);
        QCOMPARE(m_calls->count(), 0);
    }

    // A waiting call answered as a consultation leaves the list; when the first party then hangs up, the
    // consultation takes the screen over, ahead of any call still waiting.
    void aConsultationOutlivesTheFirstCall() {
        auto screen = screenFor(m_harness->incoming());
        m_harness->peer().sendMessage(inviteFrom("905", "w1"));
        sipua::Call* consulted = m_harness->callEvents.last().first;
        m_calls->addCallToQueuefromList(WaitingCall::of(consulted));
        m_harness->peer().sendMessage(inviteFrom("906", "w2"));
        m_calls->addCallToQueuefromList(WaitingCall::of(m_harness->callEvents.last().first));
        ConsultationController* consultation = screen->consultation();
        // Takes w1 off the waiting list and makes it the consultation, while the first call stays
        // on the screen.
        consultation->consultWaiting(consulted);
        QVERIFY(consultation->active());
        QCOMPARE(consultation->number(), QStringLiteral("905"));
        QCOMPARE(m_calls->count(), 1);
        // The id is the Call-ID followed by the From tag that inviteFrom() made: w2 and tw2.
        QCOMPARE(m_calls->callQueue().first().id, QStringLiteral("w2tw2"));

        QSignalSpy handOver(screen.get(), &CallScreenController::handOverRequested);
        QSignalSpy closing(screen.get(), &CallScreenController::closeRequested);
        m_harness->peer().sendMessage(m_harness->peerRequest("BYE"));
        QTRY_COMPARE(handOver.size(), 1);
        // The consulted call goes ahead of w2, which was waiting all the while and is still
        // counted below.
        QCOMPARE(handOver.first().at(0).value<QObject*>(), consulted);
        QCOMPARE(handOver.first().at(1).toBool(), false);
        // A hand-over takes the place of closing; both together would close the screen that the
        // next call needs.
        QCOMPARE(closing.size(), 0);
        QCOMPARE(m_calls->count(), 1);
    }

    void rejectHangsUpTheWaitingCallWith480() {
        auto screen = screenFor(m_harness->incoming());
        m_harness->peer().sendMessage(inviteFrom("905", "w1"));
        m_calls->addCallToQueuefromList(WaitingCall::of(m_harness->callEvents.last().first));
        // Throws away the answers to the earlier INVITEs, so that the next response read is the
        // refusal.
        while (m_harness->peer().takeMessage()) {
        }
        screen->rejectWaiting(0);
        const auto refusal = m_harness->nextResponse();
        QVERIFY(refusal);
        QCOMPARE(refusal->statusCode(), 480);
        // The Call-ID proves that the waiting call was refused and not the one in progress.
        QCOMPARE(refusal->callId(), QByteArray("w1"));
    }

    void audioDialogFollowsDevicesAndStoresTheChoice() {
        m_preferences->addAudioInput("mic-b", "Microphone B");
        auto screen = screenFor(m_harness->incoming());
        screen->devices()->openDialog();
        QCOMPARE(screen->devices()->chosenMicrophone(), QStringLiteral("mic-b"));
        // The index counts microphones alone; below, the speaker has index 0 for the same reason.
        QCOMPARE(screen->devices()->chosenMicrophoneIndex(), 1);
        QCOMPARE(screen->devices()->chosenSpeakerIndex(), 0);
        QCOMPARE(screen->devices()->microphones().size(), 2);
        // Removes the chosen mic-b. The dialog learns of it through the signal on the next line
        // and falls back to mic-a.
        m_devices->list.removeAt(1);
        emit m_devices->devicesChanged();
        QCOMPARE(screen->devices()->chosenMicrophone(), QStringLiteral("mic-a"));
        // The fallback changes what the dialog shows but not what is stored; only a choice by the
        // user is written.
        QCOMPARE(m_preferences->getAudioInput().value("deviceIdAudioInput").toString(), QStringLiteral("mic-b"));
        screen->devices()->chooseSpeaker("spk-a");
        QCOMPARE(m_preferences->getAudioOutput().value("lapelAudioOutput").toString(), QStringLiteral("Speaker A"));
        // Choosing a microphone has to do two things: select the input and capture anew from
        // exactly that device.
        screen->devices()->chooseMicrophone("mic-a");
        QCOMPARE(m_devices->inputs, QStringList{"mic-a"});
        QCOMPARE(m_devices->captures.last(), exactDevice("mic-a"));
        // With no devices left, the choice becomes an empty id and index -1 and must not keep the
        // last one.
        m_devices->list.clear();
        emit m_devices->devicesChanged();
        QCOMPARE(screen->devices()->chosenMicrophone(), QString());
        QCOMPARE(screen->devices()->chosenMicrophoneIndex(), -1);
        // A closed dialog no longer follows the devices, so mic-c, added afterwards, must not
        // appear and its list stays empty.
        screen->devices()->closeDialog();
        m_devices->list.append({"mic-c", "audioinput", "C"});
        emit m_devices->devicesChanged();
        QVERIFY(screen->devices()->microphones().isEmpty());
    }

    void transferRefersTheCallToTheTextAsGiven() {
        auto screen = screenFor(m_harness->incoming());
        sent("REFER");
        // The leading zero is the point: read as a number, 0201 would become 201 and reach another
        // party.
        screen->transferTo("0201");
        const auto refers = sent("REFER");
        QCOMPARE(refers.size(), 1);
        QVERIFY2(refers.first().header("Refer-To").startsWith("<sip:0201@"), refers.first().header("Refer-To"));
    }
};

QTEST_GUILESS_MAIN(CallScreenTest)
#include "tst_callscreen.moc"
