/*
 * Runs one request from its single send to its end, which comes by a final response, a timeout or
 * a broken transport. Each of these ends sets `m_terminated` before calling out, so the owner gets
 * one final answer and `m_onTerminated` runs once.
 */
#include "clienttransaction.h"

#include "connection.h"

namespace merovox::sipua {

ClientTransaction::ClientTransaction(SipConnection& connection, Clock& clock, SipMessage request,
                                     ResponseHandler handler, std::function<void()> onTerminated)
    : m_connection(connection)
    , m_timeout(clock)
    , m_request(std::move(request))
    , m_branch(m_request.topViaBranch())
    , m_handler(std::move(handler))
    , m_onTerminated(std::move(onTerminated)) {}

// The timer is armed before the send: a request dropped because the connection is not open still
// ends, with a 408 after 32 s.
void ClientTransaction::start() {
    m_timeout.start(kTimeoutMs, [this] { finishLocally(408); });
    m_connection.send(m_request);
}

void ClientTransaction::receive(const SipMessage& response) {
    if (m_terminated)
        return;
    const bool final = response.statusCode() >= 200;
    if (!final && isInvite())
        m_timeout.stop(); // Proceeding: the INVITE's owner decides how long to wait
    if (final) {
        m_terminated = true;
        m_timeout.stop();
        if (isInvite() && response.statusCode() >= 300)
            sendAckFor(response);
    }
    // The handler may end the owner of this transaction; take what is needed first.
    auto handler = m_handler;
    auto onTerminated = m_onTerminated;
    handler(response);
    if (final)
        onTerminated();
}

void ClientTransaction::failTransport() {
    finishLocally(503);
}

// The made-up response goes through the same handler as a received one, so timeouts and transport
// failures need no path of their own in the owner.
void ClientTransaction::finishLocally(int statusCode) {
    if (m_terminated)
        return;
    m_terminated = true;
    m_timeout.stop();
    SipMessage response = makeResponse(m_request, statusCode);
    auto handler = m_handler;
    auto onTerminated = m_onTerminated;
    handler(response);
    onTerminated();
}

void ClientTransaction::sendAckFor(const SipMessage& response) {
    m_connection.send(makeInviteCompanion(m_request, "ACK", response.header("To")));
}

} // namespace merovox::sipua
