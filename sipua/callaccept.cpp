// The callee's side of a session: ringing, answering with our answer, rejecting, CANCEL, the no-answer limit.
#include "call.h"

#include "internal/dialog.h"
#include "internal/identity.h"
#include "internal/sdpfacts.h"
#include "internal/servertransaction.h"
#include "internal/transactionlayer.h"

#include <QPointer>
#include <algorithm>

namespace merovox::sipua {

// Prepares the call up to Ringing but sends and announces nothing; startIncoming() does that,
// which leaves time to connect listeners first.
Call* Call::receiveCall(CallContext& context, const std::shared_ptr<ServerTransaction>& invite,
                        QObject* parent) {
    auto* call = new Call(context, Direction::Incoming, parent);
    const SipMessage& request = invite->request();
    call->m_inviteTransaction = invite;
    call->m_initialRequest = request;
    // Call-ID "a1" with From tag "x7" gives "a1x7".
    call->m_id = QString::fromUtf8(request.callId() + request.fromTag());
    call->readCaller(request);
    call->m_dialog = std::make_unique<Dialog>(Dialog::asCallee(request, invite->localTag()));
    call->setState(State::Ringing);
    // The transaction is shared and may outlive the call, hence the guarded pointer.
    invite->setCancelHandler([guard = QPointer<Call>(call)] {
        if (guard)
            guard->onCanceled();
    });
    return call;
}

void Call::readCaller(const SipMessage& invite) {
    // A From that cannot be parsed leaves the names as they were.
    if (const auto from = NameAddr::parse(invite.header("From"))) {
        // Escapes are decoded to bytes before UTF-8 is read, so "caf%C3%A9" becomes "café".
        m_remoteIdentity = QString::fromUtf8(QByteArray::fromPercentEncoding(from->uri.user));
        m_remoteDisplayName = from->displayName;
    }
}

void Call::startIncoming() {
    // The 100 stops the caller from repeating its INVITE.
    m_inviteTransaction->respond(100);
    SipMessage ringing = m_inviteTransaction->makeResponse(180);
    ringing.addHeader("Contact", m_context->identity.contactHeader());
    m_inviteTransaction->respond(std::move(ringing));
    // Started before the event, so a listener that rejects the call at once also stops the timer.
    m_noAnswerTimer.start(kNoAnswerTimeoutMs, [this] { onNoAnswer(); });
    emitEvent(CallEvent::CallInitiation, Originator::Remote);
}

bool Call::answer(const MediaStreamPtr& localStream, const CallOptions& options) {
    if (m_direction != Direction::Incoming || m_state != State::Ringing || !m_context)
        return false;
    // Must precede attachMedia(): onMediaFailed() ignores a failure in Ringing but refuses the
    // INVITE with 488 in Answering.
    setState(State::Answering);
    attachMedia(localStream, options);
    answerInvite();
    return true;
}

void Call::answerInvite() {
    const QByteArray offer = m_inviteTransaction->request().body();
    // The media may report after a CANCEL or timeout has closed the INVITE, so the state is
    // checked again.
    auto onAnswer = [guard = QPointer<Call>(this)](std::optional<QByteArray> sdp) {
        if (!guard || !guard->isAnswering())
            return;
        if (!sdp) {
            guard->answerFailed();
            return;
        }
        guard->sendAnswer(*sdp);
    };
    if (offer.isEmpty()) {
        // An INVITE without an offer: ours goes in the 200, the answer comes with the ACK.
        m_media->createOffer(MediaDirection::SendRecv, onAnswer);
        return;
    }
    applyRemoteHold(telephony::audioDirection(offer));
    if (!isAnswering())
        return; // ended by a listener of the hold event
    setRemote(*m_media, offer, true, [guard = QPointer<Call>(this), onAnswer, offer](bool ok) {
        if (!guard || !guard->isAnswering())
            return;
        if (!ok) {
            onAnswer(std::nullopt);
            return;
        }
        // The answer's direction follows from the offer's: a sendonly offer, for instance, may not
        // be answered with sendrecv.
        guard->m_media->createAnswer(answerDirection(telephony::audioDirection(offer), false), onAnswer);
    });
}

void Call::answerFailed(const QString& reason) {
    // Sent first, because finish() drops the transaction.
    m_inviteTransaction->respond(488);
    if (m_state == State::Replacing)
        abandonReplacement();
    else
        finish(CallEvent::Failed, Originator::Local, CallCause::WebRtcError, 488, reason);
}

void Call::sendAnswer(const QByteArray& sdp) {
    SipMessage ok = m_inviteTransaction->makeResponse(200);
    ok.addHeader("Contact", m_context->identity.contactHeader());
    ok.addHeader("Allow", kAllowedMethods.toByteArray());
    ok.addHeader("Supported", "timer, replaces");
    // The INVITE's session timer is read before ours is written, so that the 200 can reflect it.
    readSessionTimer(m_inviteTransaction->request(), false);
    addSessionTimer(ok, true);
    ok.addHeader("User-Agent", m_context->identity.userAgent);
    ok.setBody(sdp, "application/sdp");
    m_noAnswerTimer.stop();
    // Noted now, because the next line overwrites the state.
    const bool replacing = m_state == State::Replacing;
    setState(State::WaitingForAck);
    m_sentAnswer = ok;
    m_inviteTransaction->respond(std::move(ok));
    // From here the 2xx is repeated from m_sentAnswer without a transaction.
    m_inviteTransaction.reset();
    retransmitAnswer(kT1Ms);
    // 64 * 500 ms gives the ACK 32 seconds.
    m_ackTimer.start(kAckTimeoutMs, [this] {
        // No ACK: the session cannot be confirmed (RFC 3261 section 13.3.1.4).
        sendBye();
        finish(CallEvent::Ended, Originator::Local, CallCause::NoAck);
    });
    if (replacing)
        completeReplacement();
    else
        emitEvent(CallEvent::Accepted, Originator::Local);
    // A listener may have hung up during the event; an ended call must not get a running session
    // timer.
    if (m_state == State::WaitingForAck)
        restartSessionTimer();
}

void Call::retransmitAnswer(qint64 intervalMs) {
    // The 2xx is repeated end to end even over a reliable transport: a proxy may have lost it.
    m_answerRetransmitTimer.start(intervalMs, [this, intervalMs] {
        if (m_state != State::WaitingForAck || !m_context)
            return;
        m_context->transactions.sendStateless(m_sentAnswer);
        // The waits are 500, 1000, 2000 and then 4000 ms each, which makes ten repeats, the last
        // at 31.5 s, before the ACK timer fires at 32 s.
        retransmitAnswer(std::min(intervalMs * 2, kT2Ms));
    });
}

void Call::onCanceled() {
    // A CANCEL that arrives after our 200 has no effect. The check also ensures the transaction
    // still exists, since sendAnswer() and finish() reset it.
    if (m_state != State::Ringing && !isAnswering())
        return;
    m_inviteTransaction->respond(487);
    if (m_state == State::Replacing)
        abandonReplacement();
    else
        finish(CallEvent::Failed, Originator::Remote, CallCause::Canceled, 487);
}

void Call::onNoAnswer() {
    // Answering counts too: the limit runs until sendAnswer() stops it, so media that never yields
    // an answer ends in 408 as well.
    if (m_state != State::Ringing && m_state != State::Answering)
        return;
    m_inviteTransaction->respond(408);
    finish(CallEvent::Failed, Originator::Local, CallCause::NoAnswer, 408);
}

} // namespace merovox::sipua
