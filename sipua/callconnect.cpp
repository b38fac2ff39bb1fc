// The caller's side of a session: INVITE with our offer, provisional and final answers, CANCEL, ACK.
#include "call.h"
#include "internal/dialog.h"
#include "internal/digest.h"
#include "internal/identity.h"
#include "internal/replaces.h"
#include "internal/tokens.h"
#include "internal/transactionlayer.h"

#include <QPointer>

namespace merovox::sipua {

namespace {

// The Replaces a target URI carries as a URI header (a transfer's Refer-To, RFC 5589 section 7), unescaped;
// empty when it carries none that parses.
QByteArray replacesOf(const SipUri& target) {
    for (const auto& [name, value] : target.headers) {
        if (name.compare("Replaces", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray replaces = QByteArray::fromPercentEncoding(value);
        return Replaces::parse(replaces) ? replaces : QByteArray();
    }
    return {};
}

} // namespace

Call* Call::placeCall(CallContext& context, const SipUri& target, const MediaStreamPtr& localStream,
                      const CallOptions& options, QObject* parent) {
    auto* call = new Call(context, Direction::Outgoing, parent);
    const QByteArray callId = newCallId();
    call->m_id = QString::fromUtf8(callId);
    call->m_remoteIdentity = QString::fromUtf8(QByteArray::fromPercentEncoding(target.user));

    // URI headers never go into the Request-URI or To; of those the run kept, only Replaces becomes a header
    // of the INVITE (RFC 3261 section 19.1.5 leaves the choice to us; a referrer sets no other header).
    SipUri address = target;
    address.headers.clear();
    SipMessage invite = SipMessage::request("INVITE", address.serialize());
    invite.addHeader("Max-Forwards", "70");
    invite.addHeader("To", '<' + address.serialize() + '>');
    invite.addHeader("From", context.identity.localAddress().serialize() + ";tag=" + newTag());
    invite.addHeader("Call-ID", callId);
    invite.addHeader("CSeq", "1 INVITE");
    if (const QByteArray replaces = replacesOf(target); !replaces.isEmpty()) {
        invite.addHeader("Replaces", replaces);
        invite.addHeader("Require", "replaces");
    }
    call->m_initialRequest = invite;
    call->attachMedia(localStream, options);
    return call;
}

void Call::startOutgoing() {
    emitEvent(CallEvent::CallInitiation, Originator::Local);
    if (m_state != State::Idle)
        return; // hung up by a listener: no INVITE leaves
    m_media->createOffer(
        MediaDirection::SendRecv, [guard = QPointer<Call>(this)](std::optional<QByteArray> sdp) {
            if (!guard || guard->m_state != State::Idle)
                return;
            if (!sdp)
                guard->finish(CallEvent::Failed, Originator::Local, CallCause::WebRtcError);
            else
                guard->sendInvite(*sdp);
        });
}

void Call::sendInvite(const QByteArray& sdp) {
    if (m_state != State::Idle || !m_context)
        return;
    SipMessage invite = withCommonHeaders(m_initialRequest);
    invite.addHeader("Supported", "timer, replaces");
    invite.addHeader("Session-Expires", QByteArray::number(kSessionExpiresSeconds));
    invite.addHeader("Min-SE", QByteArray::number(kMinSessionExpiresSeconds));
    invite.setBody(sdp, "application/sdp");
    m_initialRequest = invite;
    setState(State::Calling);
    emitEvent(CallEvent::Connecting, Originator::Local);
    if (m_state != State::Calling)
        return;
    if (m_cancelRequested) {
        finish(CallEvent::Failed, Originator::Local, CallCause::Canceled);
        return;
    }
    m_authenticator->authorize(invite);
    m_sentInvite = m_context->transactions.sendRequest(
        std::move(invite), [guard = QPointer<Call>(this)](const SipMessage& response) {
            if (guard)
                guard->onInviteResponse(response);
        });
}

void Call::onInviteResponse(const SipMessage& response) {
    if ((m_state != State::Calling && m_state != State::Proceeding) || !m_context) {
        if (m_state != State::Terminated || !m_context)
            return;
        const int status = response.statusCode();
        if (status >= 200 && status < 300) {
            // The answer crossed our CANCEL (or we gave up): acknowledge and leave at once.
            m_dialog = std::make_unique<Dialog>(Dialog::asCaller(m_sentInvite, response));
            acknowledge(response);
            sendBye();
        } else if (status < 200 && m_cancelRequested && !m_provisionalSeen) {
            // We gave up before the far end had answered at all: the CANCEL may leave now.
            m_provisionalSeen = true;
            sendCancel();
        }
        return;
    }
    const int status = response.statusCode();
    if (status < 200) {
        // A CANCEL may leave once any provisional answer has come (RFC 3261 section 9.1).
        if (!m_provisionalSeen) {
            m_provisionalSeen = true;
            if (m_cancelRequested) {
                sendCancel();
                return;
            }
        }
        if (status == 100)
            return;
        setState(State::Proceeding);
        if (!response.toTag().isEmpty())
            m_dialog = std::make_unique<Dialog>(Dialog::asCaller(m_sentInvite, response));
        emitEvent(CallEvent::Progress, Originator::Remote);
        return;
    }
    if (!m_provisionalSeen)
        m_provisionalSeen = true;
    if (status < 300) {
        onInviteSuccess(response);
        return;
    }
    if ((status == 401 || status == 407) && !m_cancelRequested && m_authenticator->takeChallenge(response)) {
        // The same INVITE again with credentials, in a new transaction (RFC 3261 section 22.2).
        SipMessage invite = m_initialRequest;
        const quint32 cseq = m_sentInvite.cseq() + 1;
        invite.setHeader("CSeq", QByteArray::number(cseq) + " INVITE");
        m_authenticator->authorize(invite);
        m_provisionalSeen = false;
        setState(State::Calling);
        m_sentInvite = m_context->transactions.sendRequest(
            std::move(invite), [guard = QPointer<Call>(this)](const SipMessage& answer) {
                if (guard)
                    guard->onInviteResponse(answer);
            });
        return;
    }
    const CallCause cause = m_cancelRequested ? CallCause::Canceled : causeForStatus(status);
    finish(CallEvent::Failed, Originator::Remote, cause, status);
}

void Call::onInviteSuccess(const SipMessage& response) {
    m_authenticator->requestSucceeded();
    m_dialog = std::make_unique<Dialog>(Dialog::asCaller(m_sentInvite, response));
    acknowledge(response);
    if (m_cancelRequested) {
        sendBye();
        finish(CallEvent::Failed, Originator::Local, CallCause::Canceled);
        return;
    }
    setState(State::Established);
    readSessionTimer(response, true);
    if (m_media && !response.body().isEmpty())
        setRemote(*m_media, response.body(), false, remoteAnswerDone());
    if (m_state != State::Established)
        return; // the media gave up on the answer at once
    emitEvent(CallEvent::Accepted, Originator::Remote);
    if (m_state == State::Established)
        emitEvent(CallEvent::Confirmed, Originator::Local);
    if (m_state == State::Established)
        restartSessionTimer();
}

// Needs m_dialog; also serves re-INVITEs. The ACK for a 2xx is a message of its own with a new Via
// and gets no response, so it is sent stateless. It takes the CSeq number of the response: a 200
// to CSeq 2 is acknowledged with 2.
void Call::acknowledge(const SipMessage& response) {
    SipMessage ack = m_dialog->makeAck(response.cseq());
    ack.prependHeader("Via", m_context->transactions.newVia());
    ack.addHeader("User-Agent", m_context->identity.userAgent);
    m_lastAck = ack;
    m_context->transactions.sendStateless(ack);
}

// Built from the INVITE really sent, because a CANCEL must match the request it cancels. Its own
// response is ignored: the call ends when the INVITE gets its final response, normally 487.
void Call::sendCancel() {
    SipMessage cancel = makeInviteCompanion(m_sentInvite, "CANCEL", m_sentInvite.header("To"));
    cancel.addHeader("User-Agent", m_context->identity.userAgent);
    m_context->transactions.sendCancel(std::move(cancel), [](const SipMessage&) {});
    // Should the 487 never come, the call still ends.
    m_cancelTimer.start(kAckTimeoutMs, [this] {
        finish(CallEvent::Failed, Originator::Local, CallCause::Canceled);
    });
}

} // namespace merovox::sipua
