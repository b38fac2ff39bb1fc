// The attended transfer of a call on screen, over an agent with a scripted far end on the manual clock: the
// first call (an incoming call from 202) on hold while the member consults, and every way out of it.

#include "call/consultation.h"
#include "callharness.h"

#include <QTest>
#include <sipua/call.h>

using namespace merovox;
using sipua::Call;
using sipua::SipMessage;
using sipua::testing::FakeMediaFactory;

namespace {

// Taking a message removes it, so each one is seen once. A test that looks for two messages of the
// same step has to search one kept list, not drain twice.
QList<SipMessage> drain(CallHarness& h) {
    QList<SipMessage> sent;
    while (auto message = h.peer().takeMessage())
        sent.append(*message);
    return sent;
}

// Gives the first match in sending order and skips responses. With `sameCallId` false it finds a
// request outside the given call, which is how the INVITE to the target is told from the re-INVITE
// of the first call.
std::optional<SipMessage> request(const QList<SipMessage>& sent, const QByteArray& method, const QByteArray& callId,
                                  bool sameCallId = true) {
    for (const SipMessage& message : sent)
        if (message.isRequest() && message.method() == method && (message.callId() == callId) == sameCallId)
            return message;
    return std::nullopt;
}

QByteArray sdp(sipua::MediaDirection direction) {
    return FakeMediaFactory::sdp(direction);
}

} // namespace

class ConsultationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CallHarness> h;
    // Borrowed, never deleted here; `init` sets it anew for each test.
    Call* first = nullptr;
    std::unique_ptr<Consultation> consultation;
    SipMessage consultInvite; // our INVITE to the target
    // Number of the target's last request; `init` sets it back to 0, so the first request of a
    // test is 1.
    int targetCseq = 0;

    // A request of the target in the consultation's dialog.
    SipMessage targetRequest(const QByteArray& method) {
        // Needs `consultInvite`, so `consultTarget` has to run first.
        SipMessage message = SipMessage::request(method, "sip:ours@x.invalid;transport=ws");
        // The increment happens here and the CSeq below reuses the number: the first request has
        // branch z9hG4bKtarget1 and CSeq 1. A repeated branch would read as a retransmission, not
        // as a new request.
        message.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKtarget" + QByteArray::number(++targetCseq));
        // The target was called, so in its own requests the sides swap: the To of our INVITE, with
        // the target's tag added, becomes the From, and our From, tag included, becomes the To.
        message.addHeader("From", consultInvite.header("To") + ";tag=peer-tag");
        message.addHeader("To", consultInvite.header("From"));
        message.addHeader("Call-ID", consultInvite.callId());
        message.addHeader("CSeq", QByteArray::number(targetCseq) + ' ' + method);
        return message;
    }

    // Answers our re-INVITE of the first call with the far end's side of the direction asked for.
    void answerFirstReinvite(const QList<SipMessage>& sent, bool hold) {
        // Searching by the first call's Call-ID passes over an INVITE to the target in the same
        // list. QVERIFY2 leaves the function with a bare return, so this helper has to stay void.
        const auto reinvite = request(sent, "INVITE", h->peerInvite.callId());
        QVERIFY2(reinvite, hold ? "the first call was not held" : "the first call was not resumed");
        // The offer is written from our side and the answer mirrors it: sendonly is answered with
        // recvonly, sendrecv with sendrecv.
        QVERIFY(reinvite->body().contains(hold ? "a=sendonly" : "a=sendrecv"));
        h->peer().sendMessage(CallHarness::reply(
            *reinvite, 200, sdp(hold ? sipua::MediaDirection::RecvOnly : sipua::MediaDirection::SendRecv)));
        // No event loop turn lies between the answer and this check, so the hold state has to
        // change while the message is being delivered.
        QCOMPARE(first->isOnHold(), hold);
    }

    // Consult 203: the first call goes on hold, the call to 203 rings and, when asked, is answered.
    void consultTarget(bool answered = true) {
        QVERIFY(consultation->consult(QStringLiteral("203")));
        QCOMPARE(consultation->phase(), ConsultationPhase::Dialing);
        // Both INVITEs are in this one list: the target is dialled without waiting for the hold to
        // be answered.
        const QList<SipMessage> sent = drain(*h);
        answerFirstReinvite(sent, true);
        const auto invite = request(sent, "INVITE", h->peerInvite.callId(), false);
        QVERIFY(invite);
        QVERIFY(invite->requestUri().startsWith("sip:203@"));
        consultInvite = *invite;
        h->peer().sendMessage(CallHarness::reply(consultInvite, 180));
        // Stops with the INVITE still open after its 180, so the caller can refuse it with a 486
        // or expect a CANCEL.
        if (!answered)
            return;
        h->peer().sendMessage(CallHarness::reply(consultInvite, 200, sdp(sipua::MediaDirection::SendRecv)));
        // This drain also empties the queue, so what a test drains next was caused by its own
        // steps.
        QVERIFY(request(drain(*h), "ACK", consultInvite.callId()));
        QCOMPARE(consultation->phase(), ConsultationPhase::Consulting);
    }

    // Complete transfer: the REFER in the first call's dialog names the consultation's dialog.
    std::optional<SipMessage> completeAndTakeRefer(int referAnswer = 202) {
        // Uses plain conditions because a function that returns a value cannot hold QVERIFY; the
        // caller checks the result. The REFER is answered before it is returned: after a 202 the
        // outcome is still open, after a 603 the transfer has already failed.
        if (!consultation->complete())
            return std::nullopt;
        const auto refer = request(drain(*h), "REFER", h->peerInvite.callId());
        if (refer)
            h->peer().sendMessage(sipua::testing::answer(*refer, referAnswer));
        return refer;
    }

    // The body is the status line the first party got from the target, and the terminated
    // subscription marks it as the last report. `frag` therefore decides the transfer: a 200
    // completes it, a 481 fails it.
    void notifyFirst(const QByteArray& frag) {
        SipMessage notify = h->peerRequest("NOTIFY");
        notify.addHeader("Event", "refer");
        notify.addHeader("Subscription-State", "terminated;reason=noresource");
        notify.setBody(frag, "message/sipfrag;version=2.0");
        h->peer().sendMessage(notify);
    }

private slots:
    void init() {
        h = std::make_unique<CallHarness>();
        QVERIFY(h->startRegistered());
        first = h->incoming();
        QVERIFY(first);
        // Throws away what registering and the incoming call made us send, so that the tests see
        // only later messages.
        drain(*h);
        Consultation::Services services;
        // Dials through the same agent, so the call to the target reaches the same scripted peer
        // as the first call and is told apart by its Call-ID.
        services.dial = [this](const QString& target) {
            return h->agent.call(target, std::make_shared<sipua::testing::FakeStream>());
        };
        services.answer = [](Call* call) { return call->answer(std::make_shared<sipua::testing::FakeStream>()); };
        // On the harness's clock the outcome timeout passes only when a test advances it.
        consultation = std::make_unique<Consultation>(first, services, h->clock);
        targetCseq = 0;
    }

    void cleanup() {
        // The consultation goes first because it was built on the harness's call and clock.
        consultation.reset();
        h.reset();
    }

    void theTargetTakesTheFirstPartyOver() {
        consultTarget();
        const auto refer = completeAndTakeRefer();
        QVERIFY(refer);
        QCOMPARE(consultation->phase(), ConsultationPhase::Completing);
        // Replaces names the dialog as the target sees it: to-tag is the target's own tag,
        // from-tag is ours.
        const QByteArray replaces =
            consultInvite.callId() + ";to-tag=peer-tag;from-tag=" + consultInvite.fromTag();
        QVERIFY(refer->header("Refer-To").startsWith("<sip:203@"));
        // Inside the URI the separators of Replaces have to be escaped, so ";to-tag=" becomes
        // "%3Bto-tag%3D". The characters passed to toPercentEncoding are the ones left as they
        // are.
        QVERIFY(refer->header("Refer-To").endsWith("?Replaces=" + replaces.toPercentEncoding("!*'()[]/?:+$") + '>'));

        notifyFirst("SIP/2.0 200 OK\r\n");
        const QList<SipMessage> sent = drain(*h);
        QCOMPARE(consultation->phase(), ConsultationPhase::Transferred);
        QVERIFY(request(sent, "BYE", h->peerInvite.callId()));
        QVERIFY(request(sent, "BYE", consultInvite.callId()));
        QVERIFY(first->isEnded());
        QVERIFY(consultation->consultation()->isEnded());
        // Both calls have ended, so there is none left to keep.
        QCOMPARE(consultation->keptCall(), nullptr);
    }

    // The transfer does not happen: the consultation ends and the first call comes off hold.
    void aFailedTransferBringsTheFirstCallBack_data() {
        QTest::addColumn<QByteArray>("how");
        QTest::newRow("target refuses the Replaces") << QByteArray("notify 481");
        QTest::newRow("first party refuses the REFER") << QByteArray("refer 603");
        QTest::newRow("no outcome in time") << QByteArray("silence");
    }

    void aFailedTransferBringsTheFirstCallBack() {
        QFETCH(QByteArray, how);
        consultTarget();
        // The refused REFER needs no branch below, as its 603 is sent in here.
        QVERIFY(completeAndTakeRefer(how == "refer 603" ? 603 : 202));
        if (how == "notify 481") {
            notifyFirst("SIP/2.0 481 Call/Transaction Does Not Exist\r\n");
        } else if (how == "silence") {
            // Tests the limit from both sides: one millisecond short of it the transfer is still
            // open, and the next one ends it.
            h->clock.advance(Consultation::kOutcomeTimeoutMs - 1);
            QCOMPARE(consultation->phase(), ConsultationPhase::Completing);
            h->clock.advance(1);
        }
        // The phase is Idle before the resuming re-INVITE has been answered; only the hold state
        // waits for that answer.
        QCOMPARE(consultation->phase(), ConsultationPhase::Idle);
        const QList<SipMessage> sent = drain(*h);
        QVERIFY(request(sent, "BYE", consultInvite.callId()));
        answerFirstReinvite(sent, false);
        QVERIFY(!first->isEnded());
    }

    // Every way back to the first call while consulting: it comes off hold and the consultation is over.
    void backToTheFirstCall_data() {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("consultationEnd"); // what we send to end the consultation, if anything
        QTest::newRow("back while it rings") << QByteArray("back") << false << QByteArray("CANCEL");
        QTest::newRow("back while consulting") << QByteArray("back") << true << QByteArray("BYE");
        QTest::newRow("consultation hung up here") << QByteArray("hang up") << true << QByteArray("BYE");
        QTest::newRow("target hangs up") << QByteArray("target BYE") << true << QByteArray();
        QTest::newRow("target busy") << QByteArray("target 486") << false << QByteArray("ACK");
    }

    void backToTheFirstCall() {
        QFETCH(QByteArray, how);
        QFETCH(bool, answered);
        QFETCH(QByteArray, consultationEnd);
        consultTarget(answered);
        if (how == "back")
            QVERIFY(consultation->back());
        else if (how == "hang up")
            QVERIFY(consultation->hangUpConsultation());
        else if (how == "target BYE")
            h->peer().sendMessage(targetRequest("BYE"));
        else
            h->peer().sendMessage(CallHarness::reply(consultInvite, 486));
        // Not const, because the CANCEL case adds a second drain to it. The resuming re-INVITE is
        // then found whichever of the two it came in.
        QList<SipMessage> sent = drain(*h);
        if (consultationEnd == "CANCEL") {
            QVERIFY(request(sent, "CANCEL", consultInvite.callId()));
            // A CANCEL does not end the INVITE by itself; the 487 is its final answer.
            h->peer().sendMessage(CallHarness::reply(consultInvite, 487));
            sent += drain(*h);
        } else if (!consultationEnd.isEmpty()) {
            // Skipped for the target's own BYE, where no request of ours is expected in that
            // dialog.
            QVERIFY(request(sent, consultationEnd, consultInvite.callId()));
        }
        QVERIFY(consultation->consultation()->isEnded());
        QCOMPARE(consultation->phase(), ConsultationPhase::Idle);
        answerFirstReinvite(sent, false);
        // Over: a new consultation may start.
        QVERIFY(!consultation->complete());
        QVERIFY(consultation->consult(QStringLiteral("204")));
    }

    // The target is busy before the first call's hold has been answered: the call comes off hold once it is
    // held, not left on hold.
    void aHoldStillOnItsWayIsUndoneOnceAnswered() {
        QVERIFY(consultation->consult(QStringLiteral("203")));
        QList<SipMessage> sent = drain(*h);
        const auto hold = request(sent, "INVITE", h->peerInvite.callId());
        const auto invite = request(sent, "INVITE", h->peerInvite.callId(), false);
        QVERIFY(hold && invite);
        h->peer().sendMessage(CallHarness::reply(*invite, 486));
        QCOMPARE(consultation->phase(), ConsultationPhase::Idle);
        // A second re-INVITE may not be sent while the first is unanswered, so the resume has to
        // wait although the phase is already Idle.
        QVERIFY(!request(drain(*h), "INVITE", h->peerInvite.callId()));

        h->peer().sendMessage(CallHarness::reply(*hold, 200, sdp(sipua::MediaDirection::RecvOnly)));
        answerFirstReinvite(drain(*h), false);
    }

    void theFirstPartyLeavesWhileTheMemberConsults_data() {
        QTest::addColumn<bool>("completing");
        QTest::newRow("consulting") << false;
        QTest::newRow("transfer under way") << true;
    }

    void theFirstPartyLeavesWhileTheMemberConsults() {
        QFETCH(bool, completing);
        consultTarget();
        if (completing)
            QVERIFY(completeAndTakeRefer());
        h->peer().sendMessage(h->peerRequest("BYE"));
        QVERIFY(first->isEnded());
        QCOMPARE(consultation->phase(), ConsultationPhase::Idle);
        // The consultation stays, for the screen to show it.
        QVERIFY(!request(drain(*h), "BYE", consultInvite.callId()));
        QVERIFY(!consultation->consultation()->isEnded());
        QCOMPARE(consultation->keptCall(), consultation->consultation());
        // Passes the whole outcome timeout: a timer started by `complete` must not end the call
        // that was kept.
        h->clock.advance(Consultation::kOutcomeTimeoutMs);
        QVERIFY(!consultation->consultation()->isEnded());
    }

    // A call waiting behind the first one is answered as the consultation; the REFER names its dialog.
    void aWaitingCallIsTheConsultation() {
        SipMessage invite = SipMessage::request("INVITE", "sip:ours@x.invalid;transport=ws");
        invite.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKwaiting");
        invite.addHeader("From", "<sip:205@demo.merovox.test>;tag=waiting-tag");
        invite.addHeader("To", "<sip:201@demo.merovox.test>");
        invite.addHeader("Call-ID", "waiting-1");
        invite.addHeader("CSeq", "1 INVITE");
        invite.addHeader("Contact", "<sip:205@peer.invalid;transport=ws>");
        invite.setBody(sdp(sipua::MediaDirection::SendRecv), "application/sdp");
        h->peer().sendMessage(invite);
        Call* waiting = h->callEvents.last().first;
        QVERIFY(waiting != first);
        // Clears what the new call made us send, so the 200 found below comes from answering it.
        drain(*h);

        // The first call cannot be its own consultation, and the refusal must leave the next
        // attempt possible.
        QVERIFY(!consultation->consultWaiting(first));
        QVERIFY(consultation->consultWaiting(waiting));
        QList<SipMessage> sent = drain(*h);
        answerFirstReinvite(sent, true);
        std::optional<SipMessage> ok;
        for (const SipMessage& message : sent)
            if (message.isResponse() && message.callId() == "waiting-1" && message.statusCode() == 200)
                ok = message;
        QVERIFY(ok);
        // Our 200 alone does not connect the call: the phase stays Dialing until the ACK arrives.
        QCOMPARE(consultation->phase(), ConsultationPhase::Dialing);
        SipMessage ack = SipMessage::request("ACK", "sip:ours@x.invalid;transport=ws");
        ack.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKwaitingack");
        ack.addHeader("From", invite.header("From"));
        // The To tag is ours and is known only from the 200, hence the search for it above.
        ack.addHeader("To", invite.header("To") + ";tag=" + ok->toTag());
        ack.addHeader("Call-ID", "waiting-1");
        ack.addHeader("CSeq", "1 ACK");
        h->peer().sendMessage(ack);
        QCOMPARE(consultation->phase(), ConsultationPhase::Consulting);

        QVERIFY(consultation->complete());
        const auto refer = request(drain(*h), "REFER", h->peerInvite.callId());
        QVERIFY(refer);
        // Here 205 placed the call, yet the tags keep their roles: to-tag is 205's own, from-tag
        // the one from our 200.
        const QByteArray replaces = "waiting-1;to-tag=waiting-tag;from-tag=" + ok->toTag();
        QCOMPARE(refer->header("Refer-To"),
                 "<sip:205@demo.merovox.test?Replaces=" + replaces.toPercentEncoding("!*'()[]/?:+$") + '>');
    }

    // Nothing to consult from: a first call that is not connected, or a consultation already running.
    void consultNeedsAConnectedFirstCallAndNoOtherConsultation() {
        consultTarget(false);
        QVERIFY(!consultation->consult(QStringLiteral("204")));
        QVERIFY(!consultation->complete());

        CallHarness other;
        QVERIFY(other.startRegistered());
        Call* ringing = other.incoming("ringing");
        // Has no services, so `consult` must refuse before it needs to dial. Declared after
        // `other`, it is destroyed before the call and clock it uses.
        Consultation early(ringing, {}, other.clock);
        QVERIFY(!early.consult(QStringLiteral("203")));
        QCOMPARE(early.phase(), ConsultationPhase::Idle);
    }
};

QTEST_GUILESS_MAIN(ConsultationTest)
#include "tst_consultation.moc"
