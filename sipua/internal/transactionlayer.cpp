/*
 * Routes SIP messages between the connection and the transactions, which are kept in two maps
 * under branch plus method. An outgoing request is registered as a client transaction and then
 * started; responses find it by the same key until it retires. An incoming request either repeats
 * the answer of a known server transaction or creates one and is announced by a signal. ACK and
 * CANCEL take their own paths and never enter the server map.
 */
#include "transactionlayer.h"

#include "connection.h"
#include "tokens.h"

#include <QDebug>

namespace merovox::sipua {

namespace {

// The method is part of the key because a CANCEL shares the branch of its INVITE: "z9hG4bKx
// INVITE" and "z9hG4bKx CANCEL" are two transactions.
QByteArray keyFor(const QByteArray& branch, const QByteArray& method) {
    return branch + ' ' + method;
}

} // namespace

TransactionLayer::TransactionLayer(SipConnection& connection, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_clock(clock) {}

TransactionLayer::~TransactionLayer() = default;

QByteArray TransactionLayer::newVia() const {
    return "SIP/2.0/" + m_connection.viaTransport() + ' ' + m_connection.viaHost() + ";branch=" + newBranch();
}

SipMessage TransactionLayer::sendRequest(SipMessage request, ClientTransaction::ResponseHandler handler) {
    request.prependHeader("Via", newVia());
    // Copied before the move below, so the caller gets the message with the Via that was added.
    const SipMessage sent = request;
    sendCancel(std::move(request), std::move(handler));
    return sent;
}

void TransactionLayer::sendCancel(SipMessage request, ClientTransaction::ResponseHandler handler) {
    const QByteArray key = keyFor(request.topViaBranch(), request.method());
    auto transaction = std::make_unique<ClientTransaction>(m_connection, m_clock, std::move(request),
                                                           std::move(handler), [this, key] { retire(key); });
    ClientTransaction* started = transaction.get();
    // Registered before start(), so that a transaction ending inside start() is found by retire(),
    // which keeps the object alive until the event loop runs.
    m_clients.emplace(key, std::move(transaction));
    started->start();
}

void TransactionLayer::retire(const QByteArray& key) {
    // The transaction is still on the call stack: it is deleted once control is back in the event loop.
    auto found = m_clients.find(key);
    if (found == m_clients.end())
        return;
    m_finished.push_back(std::move(found->second));
    m_clients.erase(found);
    // Size 1 means that no clearing is queued yet; transactions retired later in the same turn go
    // with that one.
    if (m_finished.size() == 1)
        QMetaObject::invokeMethod(
            this, [this] { m_finished.clear(); }, Qt::QueuedConnection);
}

void TransactionLayer::sendStateless(const SipMessage& message) {
    m_connection.send(message);
}

void TransactionLayer::failPendingClientTransactions() {
    // Works on a copy of the pointers, since a transaction that ends calls retire() and changes
    // m_clients. The pointers stay valid because retired objects wait in m_finished. Requests
    // started by a handler meanwhile are not in the copy and are not failed.
    std::vector<ClientTransaction*> pending;
    for (auto& [key, transaction] : m_clients)
        pending.push_back(transaction.get());
    for (ClientTransaction* transaction : pending)
        transaction->failTransport();
}

void TransactionLayer::receive(const SipMessage& message) {
    if (message.isResponse())
        receiveResponse(message);
    else
        receiveRequest(message);
}

void TransactionLayer::receiveResponse(const SipMessage& response) {
    const auto found = m_clients.find(keyFor(response.topViaBranch(), response.cseqMethod()));
    if (found == m_clients.end()) {
        // A 2xx to an INVITE may come again after its transaction ended; the dialog acknowledges it again.
        if (response.cseqMethod() == "INVITE" && response.statusCode() >= 200 && response.statusCode() < 300)
            emit strayInviteSuccess(response);
        return;
    }
    found->second->receive(response);
}

void TransactionLayer::receiveRequest(const SipMessage& request) {
    if (request.method() == "ACK") {
        emit ackReceived(request);
        return;
    }
    if (request.method() == "CANCEL") {
        receiveCancel(request);
        return;
    }
    const QByteArray key = keyFor(request.topViaBranch(), request.method());
    // A retransmitted request gets the last response again and is not announced a second time.
    if (const auto found = m_servers.find(key); found != m_servers.end()) {
        found->second->repeatLastResponse();
        return;
    }
    auto transaction = std::make_shared<ServerTransaction>(m_connection, request, newTag(),
                                                           [this, key] { m_servers.erase(key); });
    // Entered before the signal, so that a transaction finished by a slot at once finds its entry
    // to erase.
    m_servers.emplace(key, transaction);
    emit requestReceived(transaction);
}

void TransactionLayer::receiveCancel(const SipMessage& cancel) {
    // RFC 3261 section 9.2: the CANCEL matches the pending INVITE with the same branch.
    ServerTransaction cancelTransaction(m_connection, cancel, newTag(), {});
    const auto found = m_servers.find(keyFor(cancel.topViaBranch(), "INVITE"));
    if (found == m_servers.end()) {
        cancelTransaction.respond(481);
        return;
    }
    // An own reference keeps the INVITE's transaction alive if cancel() ends it and its entry is
    // erased.
    const std::shared_ptr<ServerTransaction> invite = found->second;
    // The 200 answers the CANCEL itself but carries the INVITE's local tag, so both answers name
    // the same dialog side.
    cancelTransaction.respond(sipua::makeResponse(cancel, 200, invite->localTag()));
    invite->cancel();
}

} // namespace merovox::sipua
