/*
 * Sends the responses to one request and remembers the latest for repeating. The first status of
 * 200 or above ends the transaction, after which further responses and cancels are ignored, though
 * the last response can still be repeated.
 */
#include "servertransaction.h"

#include "connection.h"

namespace merovox::sipua {

ServerTransaction::ServerTransaction(SipConnection& connection, SipMessage request, QByteArray localTag,
                                     std::function<void()> onTerminated)
    : m_connection(connection)
    , m_request(std::move(request))
    , m_localTag(std::move(localTag))
    , m_onTerminated(std::move(onTerminated)) {}

SipMessage ServerTransaction::makeResponse(int statusCode, const QByteArray& reasonPhrase) const {
    return sipua::makeResponse(m_request, statusCode, m_localTag, reasonPhrase);
}

void ServerTransaction::respond(int statusCode, const QByteArray& reasonPhrase) {
    respond(makeResponse(statusCode, reasonPhrase));
}

void ServerTransaction::respond(SipMessage response) {
    if (m_terminated)
        return;
    m_connection.send(response);
    m_lastResponse = std::move(response);
    if (m_lastResponse->statusCode() >= 200) {
        m_terminated = true;
        m_cancelHandler = {};
        // Moved to a local first, so the callback runs at most once and stays valid even if it
        // destroys this object.
        auto onTerminated = std::move(m_onTerminated);
        if (onTerminated)
            onTerminated();
    }
}

void ServerTransaction::repeatLastResponse() {
    if (m_lastResponse)
        m_connection.send(*m_lastResponse);
}

void ServerTransaction::cancel() {
    if (m_terminated || !m_cancelHandler)
        return;
    // Runs a copy, because a handler that sends a final response clears m_cancelHandler while it
    // is still executing.
    auto handler = m_cancelHandler;
    handler();
}

} // namespace merovox::sipua
