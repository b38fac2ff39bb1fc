#pragma once

#include "nameaddr.h"

#include <sipua/message.h>

#include <QList>

namespace merovox::sipua {

// What identifies a dialog from our side.
struct DialogId {
    QByteArray callId;
    QByteArray localTag;
    QByteArray remoteTag;

    friend bool operator==(const DialogId&, const DialogId&) = default;
};

// A dialog (RFC 3261 section 12): the identifiers, the remote target and the route set that in-dialog
// requests are built from, and the two CSeq spaces.
class Dialog {
public:
    // The caller's view, from our INVITE and a 1xx/2xx answer with a To tag.
    static Dialog asCaller(const SipMessage& invite, const SipMessage& response);
    // The callee's view, from the INVITE we received and our To tag.
    static Dialog asCallee(const SipMessage& invite, const QByteArray& localTag);
    // The subscriber's view when the first NOTIFY arrives before the answer to our SUBSCRIBE (RFC 6665
    // section 4.1.2.4): the notifier's tag, target and route set come from the NOTIFY.
    static Dialog asSubscriber(const SipMessage& subscribe, const SipMessage& notify);

    const QByteArray& callId() const { return m_callId; }
    const QByteArray& localTag() const { return m_localTag; }
    const QByteArray& remoteTag() const { return m_remoteTag; }
    DialogId id() const { return {m_callId, m_localTag, m_remoteTag}; }
    // The far party's address (To of our requests, without its tag).
    const QByteArray& remoteUri() const { return m_remoteUri; }

    // A new request in the dialog (the next local CSeq; ACK and CANCEL are built elsewhere).
    SipMessage makeRequest(const QByteArray& method);
    // The ACK of a 2xx: same CSeq number as the INVITE it acknowledges.
    SipMessage makeAck(quint32 inviteCseq) const;
    // Takes the remote target from the Contact of a target-refreshing request or answer.
    void updateRemoteTarget(const SipMessage& message);
    // Checks and records the CSeq of a request from the remote side; false for an old or repeated one.
    bool acceptRemoteCseq(quint32 cseq);
    // Whether a request from the remote side belongs here (Call-ID, From tag = remote, To tag = local).
    bool matchesRequest(const SipMessage& request) const;

private:
    SipMessage baseRequest(const QByteArray& method, quint32 cseq) const;

    QByteArray m_callId;
    QByteArray m_localTag;
    QByteArray m_remoteTag;
    QByteArray m_localUri;  // From of our requests (name-addr, without tag)
    QByteArray m_remoteUri; // To of our requests (name-addr, without tag)
    QByteArray m_remoteTarget;
    QList<QByteArray> m_routeSet;
    quint32 m_localCseq = 0;
    quint32 m_remoteCseq = 0;
};

} // namespace merovox::sipua
