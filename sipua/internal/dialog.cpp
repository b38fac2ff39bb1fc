/*
 * Collects the state of a dialog from the messages that set it up and builds later requests from
 * it. The three factories differ in which header describes our side and which message supplies the
 * remote tag, target and routes; after that all dialogs behave alike. Outgoing requests advance
 * the local CSeq, incoming ones are checked against the remote CSeq, and the two counters are
 * independent.
 */
#include "dialog.h"

namespace merovox::sipua {

namespace {

// The header value without its tag parameter.
QByteArray withoutTag(const QByteArray& value) {
    auto address = NameAddr::parse(value);
    // A value that does not parse is kept as it came, so the dialog still has an address to send.
    if (!address)
        return value;
    address->params.remove("tag");
    return address->serialize();
}

QByteArray contactTarget(const SipMessage& message) {
    // Only the first Contact counts. An empty result means no usable target, which callers test
    // for before replacing one they have.
    const auto contact = NameAddr::parse(message.headerValues("Contact").value(0));
    return contact ? contact->uri.serialize() : QByteArray();
}

} // namespace

Dialog Dialog::asCaller(const SipMessage& invite, const SipMessage& response) {
    Dialog dialog;
    dialog.m_callId = invite.callId();
    dialog.m_localTag = invite.fromTag();
    dialog.m_remoteTag = response.toTag();
    dialog.m_localUri = withoutTag(invite.header("From"));
    dialog.m_remoteUri = withoutTag(response.header("To"));
    dialog.m_remoteTarget = contactTarget(response);
    if (dialog.m_remoteTarget.isEmpty())
        dialog.m_remoteTarget = invite.requestUri();
    // The caller's route set is the Record-Route of the answer, reversed.
    const QList<QByteArray> recordRoute = response.headerValues("Record-Route");
    // With an answer listing proxies a, b, c, our requests carry Route c, b, a.
    for (auto it = recordRoute.crbegin(); it != recordRoute.crend(); ++it)
        dialog.m_routeSet.append(*it);
    dialog.m_localCseq = invite.cseq();
    return dialog;
}

// Our side is the To of the INVITE here, and the Record-Route order is kept as received. The local
// CSeq stays 0, so our first request in the dialog has number 1.
Dialog Dialog::asCallee(const SipMessage& invite, const QByteArray& localTag) {
    Dialog dialog;
    dialog.m_callId = invite.callId();
    dialog.m_localTag = localTag;
    dialog.m_remoteTag = invite.fromTag();
    dialog.m_localUri = withoutTag(invite.header("To"));
    dialog.m_remoteUri = withoutTag(invite.header("From"));
    dialog.m_remoteTarget = contactTarget(invite);
    dialog.m_routeSet = invite.headerValues("Record-Route");
    dialog.m_remoteCseq = invite.cseq();
    return dialog;
}

// Both messages name their sender in From, so the remote tag and address come from the From of the
// NOTIFY, not from its To. Both CSeq counters are known at once.
Dialog Dialog::asSubscriber(const SipMessage& subscribe, const SipMessage& notify) {
    Dialog dialog;
    dialog.m_callId = subscribe.callId();
    dialog.m_localTag = subscribe.fromTag();
    dialog.m_remoteTag = notify.fromTag();
    dialog.m_localUri = withoutTag(subscribe.header("From"));
    dialog.m_remoteUri = withoutTag(notify.header("From"));
    dialog.m_remoteTarget = contactTarget(notify);
    if (dialog.m_remoteTarget.isEmpty())
        dialog.m_remoteTarget = subscribe.requestUri();
    dialog.m_routeSet = notify.headerValues("Record-Route");
    dialog.m_localCseq = subscribe.cseq();
    dialog.m_remoteCseq = notify.cseq();
    return dialog;
}

SipMessage Dialog::baseRequest(const QByteArray& method, quint32 cseq) const {
    SipMessage request = SipMessage::request(method, m_remoteTarget);
    request.addHeader("Max-Forwards", "70");
    request.addHeader("From", m_localUri + ";tag=" + m_localTag);
    request.addHeader("To", m_remoteUri + ";tag=" + m_remoteTag);
    request.addHeader("Call-ID", m_callId);
    request.addHeader("CSeq", QByteArray::number(cseq) + ' ' + method);
    for (const QByteArray& route : m_routeSet)
        request.addHeader("Route", route);
    return request;
}

SipMessage Dialog::makeRequest(const QByteArray& method) {
    // Incremented before use: after an INVITE with CSeq 5 the next request carries 6.
    return baseRequest(method, ++m_localCseq);
}

SipMessage Dialog::makeAck(quint32 inviteCseq) const {
    // Leaves the local counter alone, so an ACK uses up no number.
    return baseRequest("ACK", inviteCseq);
}

void Dialog::updateRemoteTarget(const SipMessage& message) {
    const QByteArray target = contactTarget(message);
    if (!target.isEmpty())
        m_remoteTarget = target;
}

bool Dialog::acceptRemoteCseq(quint32 cseq) {
    // Zero stands for no request seen yet, so any first number is taken. After 7, both 7 and 6 are
    // refused while 8 or 12 pass, since gaps are allowed; a refusal leaves the recorded number as
    // it was.
    if (m_remoteCseq != 0 && cseq <= m_remoteCseq)
        return false;
    m_remoteCseq = cseq;
    return true;
}

bool Dialog::matchesRequest(const SipMessage& request) const {
    return request.callId() == m_callId && request.toTag() == m_localTag && request.fromTag() == m_remoteTag;
}

} // namespace merovox::sipua
