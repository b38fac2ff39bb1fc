/*
 * Runs the parts of a call that both directions share: hanging up, requests inside the dialog,
 * media callbacks and the ending. The state picks the message that ends a call: CANCEL before an
 * outgoing call is answered, a final response while an incoming one is open, BYE once it is up.
 * That message has to leave before finish(), which drops the INVITE transaction, stops the timers,
 * releases the media and then tells the listeners. Media failures take the same route through
 * onMediaFailed(). endForStop() comes last and clears m_context, which the sending methods need.
 */
#include "call.h"

#include "internal/dialog.h"
#include "internal/digest.h"
#include "internal/identity.h"
#include "internal/logging.h"
#include "internal/replacedleg.h"
#include "internal/sdpfacts.h"
#include "internal/servertransaction.h"
#include "internal/transactionlayer.h"

#include <QPointer>

namespace merovox::sipua {

// The realm check keeps a reference to the context's identity, so the identity must stay alive for
// as long as the authenticator may ask it.
Call::Call(CallContext& context, Direction direction, QObject* parent)
    : QObject(parent)
    , m_context(&context)
    , m_direction(direction)
    , m_authenticator(std::make_unique<DigestAuthenticator>(
          context.identity.authorizationUser, context.identity.password, DigestAuthenticator::CnonceSource(),
          [&identity = context.identity](const QByteArray& realm) { return identity.isOwnRealm(realm); }))
    , m_noAnswerTimer(context.clock)
    , m_ackTimer(context.clock)
    , m_answerRetransmitTimer(context.clock)
    , m_sessionTimer(context.clock)
    , m_glareTimer(context.clock)
    , m_dtmfTimer(context.clock)
    , m_cancelTimer(context.clock) {}

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// deleting them needs the full types.
Call::~Call() = default;

QString Call::directionText() const {
    return m_direction == Direction::Incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing");
}

// The stored INVITE of an outgoing call is our own, so without the direction test our own video
// would count as the far end's.
bool Call::remoteOfferHasVideo() const {
    return m_direction == Direction::Incoming && telephony::hasVideo(m_initialRequest.body());
}

// True means the hang-up was accepted, not that the call is over: an outgoing call that is still
// unanswered stays alive after the CANCEL until its INVITE gets a final response.
bool Call::hangup() {
    switch (m_state) {
    case State::Terminated:
        qCDebug(lcSipua).noquote() << "the call" << m_id << "has already ended";
        return false;
    case State::Idle:
        // No INVITE has left yet: nothing to cancel on the wire.
        finish(CallEvent::Failed, Originator::Local, CallCause::Canceled);
        return true;
    case State::Calling:
    case State::Proceeding:
        // A second hang-up still answers true but sends no second CANCEL.
        if (!m_cancelRequested) {
            m_cancelRequested = true;
            // SIP allows a CANCEL only after a provisional response. Before one, the flag alone
            // records the wish.
            if (m_provisionalSeen)
                sendCancel();
        }
        return true;
    case State::Ringing:
    case State::Answering:
        m_inviteTransaction->respond(480);
        finish(CallEvent::Failed, Originator::Local, CallCause::Rejected, 480);
        return true;
    case State::Replacing:
        // Hanging up while a replacement is answered ends the call it would have replaced.
        m_inviteTransaction->respond(480);
        abandonReplacement();
        // The second pass acts on the state abandonReplacement() leaves behind. It must not leave
        // Replacing in place, or this would recurse without end.
        return hangup();
    case State::WaitingForAck:
    case State::Established:
        sendBye();
        finish(CallEvent::Ended, Originator::Local, CallCause::Terminated);
        return true;
    }
    return false;
}

bool Call::mute() {
    // Muting twice changes nothing and emits no second event.
    if (m_state == State::Terminated || m_muted)
        return false;
    m_muted = true;
    if (m_media)
        m_media->setMuted(true);
    emitEvent(CallEvent::Muted, Originator::Local);
    return true;
}

bool Call::unmute() {
    if (m_state == State::Terminated || !m_muted)
        return false;
    m_muted = false;
    if (m_media)
        m_media->setMuted(false);
    emitEvent(CallEvent::Unmuted, Originator::Local);
    return true;
}

// Without media, done runs with an empty result before this method returns, so a caller must be
// ready for a synchronous callback.
void Call::getStats(MediaSession::StatsCallback done) const {
    if (m_media)
        m_media->getStats(std::move(done));
    else
        done({});
}

// The dialog given up in a replacement still counts, because a BYE from its far end can cross
// ours.
bool Call::matchesRequest(const SipMessage& request) const {
    return (m_dialog && m_dialog->matchesRequest(request)) ||
           (m_replacedDialog && m_replacedDialog->matchesRequest(request));
}

void Call::receiveRequest(const std::shared_ptr<ServerTransaction>& transaction) {
    const SipMessage& request = transaction->request();
    if (m_replacedDialog && m_replacedDialog->matchesRequest(request)) {
        receiveForReplacedDialog(transaction);
        return;
    }
    // A request whose CSeq the dialog refuses as out of order gets 500 and never reaches the
    // handlers below. Requests for the replaced dialog have left by then and skip this check.
    if (!m_dialog || !m_dialog->acceptRemoteCseq(request.cseq())) {
        transaction->respond(500, "Out of Order");
        return;
    }
    const QByteArray& method = request.method();
    // This calls off the replacement only: the BYE gets 200, the open INVITE 487, and finish() is
    // not called here.
    if (method == "BYE" && m_state == State::Replacing) {
        transaction->respond(200);
        m_inviteTransaction->respond(487);
        abandonReplacement();
    } else if (method == "BYE") {
        transaction->respond(200);
        // The BYE's 200 does not answer the INVITE, which needs a final response of its own before
        // finish() drops the transaction.
        if (m_state == State::Ringing || m_state == State::Answering)
            m_inviteTransaction->respond(487);
        // The same BYE is reported by how far the call got: Ended with Bye after our 200 to the
        // INVITE, Failed with Canceled while it still rang.
        if (m_state == State::Established || m_state == State::WaitingForAck)
            finish(CallEvent::Ended, Originator::Remote, CallCause::Bye);
        else
            finish(CallEvent::Failed, Originator::Remote, CallCause::Canceled);
    } else if (method == "INVITE") {
        receiveReinvite(transaction);
    } else if (method == "UPDATE") {
        receiveUpdate(transaction);
    } else if (method == "INFO") {
        // The response leaves before the signal, so a listener that is slow or hangs up cannot
        // hold it back.
        transaction->respond(200);
        emit infoReceived(transaction->request().header("Content-Type"), transaction->request().body());
    } else if (method == "REFER") {
        receiveRefer(transaction);
    } else if (method == "NOTIFY") {
        receiveNotify(transaction);
    } else if (method == "OPTIONS") {
        transaction->respond(200);
    } else {
        SipMessage response = transaction->makeResponse(405);
        // A 405 has to list the methods that are allowed.
        response.addHeader("Allow", kAllowedMethods.toByteArray());
        transaction->respond(std::move(response));
    }
}

void Call::receiveAck(const SipMessage& ack) {
    // Each repeated 2xx can draw another ACK; those after the first find the call Established and
    // are ignored.
    if (m_state != State::WaitingForAck)
        return;
    m_ackTimer.stop();
    m_answerRetransmitTimer.stop();
    setState(State::Established);
    // An ACK has a body when the INVITE came without an offer: our 200 carried the offer, so this
    // is the answer.
    if (!ack.body().isEmpty() && m_media)
        setRemote(*m_media, ack.body(), false, remoteAnswerDone());
    // Applying the answer can fail at once and end the call through onMediaFailed(); Confirmed
    // must not follow Ended.
    if (m_state == State::Established)
        emitEvent(CallEvent::Confirmed, Originator::Remote);
}

void Call::receiveStraySuccess(const SipMessage& response) {
    // A repeated 2xx: the ACK got lost or crossed; acknowledge it again.
    if (m_lastAck && response.cseq() == m_lastAck->cseq() && m_context)
        m_context->transactions.sendStateless(*m_lastAck);
}

// Once the context is gone the request is dropped and the handler is not called. An empty handler
// becomes one that does nothing, since calling an empty std::function throws.
void Call::sendInDialog(SipMessage request, std::function<void(const SipMessage&)> handler) {
    if (!m_context)
        return;
    m_context->transactions.sendRequest(
        withCommonHeaders(std::move(request)), handler ? std::move(handler) : [](const SipMessage&) {});
}

// Needs a context; sendInDialog() checks for one before it calls this.
SipMessage Call::withCommonHeaders(SipMessage request) const {
    request.addHeader("Contact", m_context->identity.contactHeader());
    request.addHeader("Allow", kAllowedMethods.toByteArray());
    request.addHeader("User-Agent", m_context->identity.userAgent);
    return request;
}

void Call::sendBye() {
    if (m_dialog)
        sendBye(*m_dialog);
}

// Takes the dialog as a parameter so that one other than m_dialog can be ended too. The response
// is ignored, as the call ends without waiting for it.
void Call::sendBye(Dialog& dialog) {
    SipMessage bye = dialog.makeRequest("BYE");
    bye.addHeader("User-Agent", m_context->identity.userAgent);
    m_context->transactions.sendRequest(std::move(bye), [](const SipMessage&) {});
}

void Call::emitEvent(CallEvent::Kind kind, Originator originator) {
    CallEvent callEvent;
    callEvent.kind = kind;
    callEvent.originator = originator;
    emit event(callEvent);
}

void Call::finish(CallEvent::Kind kind, Originator originator, CallCause cause, int statusCode,
                  const QString& failureDetail) {
    // The first ending wins: a later one, perhaps raised by a listener of the first, neither
    // changes the cause nor emits again.
    if (m_state == State::Terminated)
        return;
    // Set before anything is torn down, so that callbacks and listeners running from here on see
    // the call as over.
    setState(State::Terminated);
    m_noAnswerTimer.stop();
    m_ackTimer.stop();
    m_answerRetransmitTimer.stop();
    m_sessionTimer.stop();
    m_glareTimer.stop();
    m_dtmfTimer.stop();
    m_cancelTimer.stop();
    // A replacement still under way holds a second dialog, which has to be ended along with the
    // call.
    if (m_replacing)
        dropReplacedLeg();
    releaseMedia();
    m_inviteTransaction.reset();
    CallEvent callEvent;
    callEvent.kind = kind;
    callEvent.originator = originator;
    callEvent.cause = cause;
    callEvent.statusCode = statusCode;
    callEvent.failureDetail = failureDetail;
    // The cause goes out before terminated(), on which the run stops routing to this call.
    emit event(callEvent);
    emit terminated();
}

void Call::endForStop() {
    if (m_state != State::Terminated) {
        // hangup() would leave these two states waiting for the INVITE's final response, so the
        // call is finished here instead.
        if (m_state == State::Calling || m_state == State::Proceeding) {
            // Waiting for the 487 would outlast the connection.
            if (m_provisionalSeen)
                sendCancel();
            finish(CallEvent::Failed, Originator::Local, CallCause::Canceled);
        } else {
            hangup();
        }
    }
    // Cleared last, because the BYE, CANCEL or final response above still needs it.
    m_context = nullptr;
}

void Call::attachMedia(const MediaStreamPtr& localStream, const CallOptions& options) {
    m_localStream = localStream;
    m_options = options;
    m_media = m_context->media.createSession(localStream, options);
    wireSession(*m_media);
}

void Call::wireSession(MediaSession& session) {
    // A session that has been replaced (an ICE restart) may still report until it is gone: only the current
    // one speaks for the call.
    auto current = [this, session = &session] { return m_media.get() == session; };
    session.setStreamCallback([this, current](Originator originator, MediaStreamPtr stream) {
        if (m_state == State::Terminated || !current())
            return;
        CallEvent callEvent;
        callEvent.kind = CallEvent::Stream;
        callEvent.originator = originator;
        callEvent.stream = std::move(stream);
        emit event(callEvent);
    });
    // The guard is tested before current(), which reads m_media through a plain pointer and must
    // not run once the call is deleted.
    session.setFailureCallback([guard = QPointer<Call>(this), current](const QString& reason) {
        if (guard && current())
            guard->onMediaFailed(reason);
    });
    session.setPathLostCallback([guard = QPointer<Call>(this), current] {
        if (guard && current() && guard->m_state == State::Established)
            emit guard->mediaPathLost();
    });
    session.setToneCallback([guard = QPointer<Call>(this), current](char tone) {
        if (guard && guard->m_state != State::Terminated && current())
            emit guard->toneReceived(QChar::fromLatin1(tone));
    });
}

void Call::releaseMedia() {
    releaseSession(std::move(m_restartedMedia));
    releaseSession(std::move(m_media));
}

// Moving the pointer in empties the member at once, so current() in wireSession() no longer
// matches and late reports are ignored, although the session itself lives a little longer.
void Call::releaseSession(std::unique_ptr<MediaSession> session) {
    if (!session)
        return;
    // The call may be ending from inside one of the session's own callbacks (an offer that cannot be
    // answered, a device that fails): the session goes once that has returned, or with the call.
    QMetaObject::invokeMethod(
        this, [session = std::shared_ptr<MediaSession>(std::move(session))] {}, Qt::QueuedConnection);
}

MediaSession::DoneCallback Call::remoteAnswerDone() {
    // Success needs no action. The guard covers a call deleted before the media reports back.
    return [guard = QPointer<Call>(this)](bool ok) {
        if (!ok && guard)
            guard->onMediaFailed(QStringLiteral("the answer's session description was refused"));
    };
}

void Call::onMediaFailed(const QString& reason) {
    qCDebug(lcSipua).noquote() << "the media of the call" << m_id << "failed:" << reason;
    const CallCause cause = CallCause::WebRtcError;
    switch (m_state) {
    case State::Terminated:
    // answer() leaves Ringing before it attaches media, so a failure here has no answer to spoil.
    case State::Ringing:
        return;
    case State::Idle:
        finish(CallEvent::Failed, Originator::Local, cause, 0, reason);
        return;
    case State::Calling:
    case State::Proceeding:
        // Like a hang-up, but the call fails now with the media's cause; a crossing 2xx gets ACK and BYE.
        m_cancelRequested = true;
        if (m_provisionalSeen)
            sendCancel();
        finish(CallEvent::Failed, Originator::Local, cause, 0, reason);
        return;
    case State::Answering:
    case State::Replacing:
        // The INVITE is still open, so it is refused with 488 instead of a BYE.
        answerFailed(reason);
        return;
    case State::WaitingForAck:
    case State::Established:
        sendBye();
        finish(CallEvent::Ended, Originator::Local, cause, 0, reason);
        return;
    }
}

} // namespace merovox::sipua
