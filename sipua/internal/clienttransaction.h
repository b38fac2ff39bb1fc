#pragma once

#include <sipua/clock.h>
#include <sipua/message.h>

#include <functional>

namespace merovox::sipua {

class SipConnection;

// A client transaction over a reliable transport (RFC 3261 section 17.1): the request goes out once, every
// response is handed to the owner, and the transaction ends with the final response. Timer B (INVITE, until a
// provisional response) and Timer F (non-INVITE) end it with a local 408; the ACK for a non-2xx final answer
// to an INVITE is sent here (a 2xx is acknowledged by the dialog).
class ClientTransaction {
public:
    using ResponseHandler = std::function<void(const SipMessage& response)>;
    static constexpr qint64 kTimeoutMs = 64 * 500; // 64 * T1

    ClientTransaction(SipConnection& connection, Clock& clock, SipMessage request, ResponseHandler handler,
                      std::function<void()> onTerminated);

    const SipMessage& request() const { return m_request; }
    QByteArray branch() const { return m_branch; }
    bool isInvite() const { return m_request.method() == "INVITE"; }

    void start();
    void receive(const SipMessage& response);
    // The transport broke: ends the transaction with a local 503 (RFC 3261 section 8.1.3.1).
    void failTransport();

private:
    void finishLocally(int statusCode);
    void sendAckFor(const SipMessage& response);

    SipConnection& m_connection;
    Timer m_timeout;
    SipMessage m_request;
    QByteArray m_branch;
    ResponseHandler m_handler;
    std::function<void()> m_onTerminated;
    bool m_terminated = false;
};

} // namespace merovox::sipua
