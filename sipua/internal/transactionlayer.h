#pragma once

#include "clienttransaction.h"
#include "servertransaction.h"

#include <QObject>
#include <map>
#include <memory>
#include <vector>

namespace merovox::sipua {

class SipConnection;

// Matches responses to client transactions and requests to server transactions (RFC 3261 section 17),
// answers CANCEL, and gives every other request to its owner.
class TransactionLayer final : public QObject {
    Q_OBJECT
public:
    TransactionLayer(SipConnection& connection, Clock& clock, QObject* parent = nullptr);
    ~TransactionLayer() override;

    // Puts our Via (new branch) on top of `request` and sends it in a new client transaction. The handler
    // gets every response, the final one last. Returns the request as sent.
    SipMessage sendRequest(SipMessage request, ClientTransaction::ResponseHandler handler);
    // Sends a CANCEL, which carries the Via of the INVITE it cancels, in a transaction of its own.
    void sendCancel(SipMessage cancel, ClientTransaction::ResponseHandler handler);
    // Sends a message outside any transaction (the ACK of a 2xx).
    void sendStateless(const SipMessage& message);
    // Our Via for a request that is sent without a transaction (the ACK of a 2xx).
    QByteArray newVia() const;

    int pendingClientTransactions() const { return int(m_clients.size()); }
    // Ends every pending client transaction with a local 503 (the connection broke).
    void failPendingClientTransactions();

    void receive(const SipMessage& message);

signals:
    // A request outside any pending transaction; CANCEL and stray ACKs are handled before. The owner answers
    // through the server transaction.
    void requestReceived(const std::shared_ptr<sipua::ServerTransaction>& transaction);
    // An ACK (matched to dialogs by their owner).
    void ackReceived(const sipua::SipMessage& ack);
    // A 2xx to an INVITE whose transaction has ended (a retransmission or a second answer of a forked call).
    void strayInviteSuccess(const sipua::SipMessage& response);

private:
    void receiveResponse(const SipMessage& response);
    void receiveRequest(const SipMessage& request);
    void receiveCancel(const SipMessage& cancel);
    void retire(const QByteArray& key);

    SipConnection& m_connection;
    Clock& m_clock;
    std::map<QByteArray, std::unique_ptr<ClientTransaction>> m_clients; // by branch + method
    std::vector<std::unique_ptr<ClientTransaction>> m_finished;
    std::map<QByteArray, std::shared_ptr<ServerTransaction>> m_servers; // by branch + method
};

} // namespace merovox::sipua
