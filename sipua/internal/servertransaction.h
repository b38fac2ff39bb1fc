#pragma once

#include <sipua/message.h>

#include <functional>

namespace merovox::sipua {

class SipConnection;

// A server transaction over a reliable transport (RFC 3261 section 17.2): it sends the responses its owner
// gives it and ends with the final one. Shared between the transaction layer (which matches CANCEL and
// retransmissions to it while it is pending) and the owner of the request.
class ServerTransaction {
public:
    ServerTransaction(SipConnection& connection, SipMessage request, QByteArray localTag,
                      std::function<void()> onTerminated);

    const SipMessage& request() const { return m_request; }
    QByteArray branch() const { return m_request.topViaBranch(); }
    // The To tag of our responses (the dialog's local tag for a dialog-forming request).
    const QByteArray& localTag() const { return m_localTag; }
    bool isPending() const { return !m_terminated; }

    // Sends `response` (made from the request); a final status ends the transaction.
    void respond(SipMessage response);
    // Shorthand for a response without extra headers or body.
    void respond(int statusCode, const QByteArray& reasonPhrase = {});
    SipMessage makeResponse(int statusCode, const QByteArray& reasonPhrase = {}) const;
    // Sends the last response again (a retransmitted request arrived).
    void repeatLastResponse();

    // Set by the owner of a pending INVITE: called when a matching CANCEL arrives.
    void setCancelHandler(std::function<void()> handler) { m_cancelHandler = std::move(handler); }
    void cancel();

private:
    SipConnection& m_connection;
    SipMessage m_request;
    QByteArray m_localTag;
    std::function<void()> m_onTerminated;
    std::function<void()> m_cancelHandler;
    std::optional<SipMessage> m_lastResponse;
    bool m_terminated = false;
};

} // namespace merovox::sipua
