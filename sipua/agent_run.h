#pragma once

#include "connection.h"
#include "identity.h"
#include "registrator.h"
#include "settings.h"
#include "transaction_layer.h"

#include <QObject>

namespace sipua {

// Everything one start of the agent builds: the connection, the transaction layer and the registrator. A stop
// un-registers when registered, waits for pending transactions for at most 2 s, closes and reports
// finished().
class AgentRun final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStopGraceMs = 2000;

    AgentRun(const UaSettings& settings, const QByteArray& instanceId, std::unique_ptr<Transport> transport,
             Clock& clock, ReconnectBackoff backoff, SipConnection::ReceiveHook hook,
             QObject* parent = nullptr);

    // Starts connecting; false when the settings cannot make an agent (the URL is not ws:// or wss://, the
    // SIP URI does not parse).
    bool begin();
    void stop();

    bool isConnecting() const { return m_connection.isConnecting(); }
    bool isConnected() const { return m_connection.isConnected(); }
    bool isRegistered() const { return m_registrator.isRegistered(); }
    bool isStopping() const { return m_stopping; }

signals:
    void transportEvent(const sipua::TransportEvent& event);
    void registrationEvent(const sipua::RegistrationEvent& event);
    // A NOTIFY or MESSAGE outside a dialog (already answered with 200).
    void requestReceived(const sipua::SipMessage& request);
    void finished();

private:
    void onTransportEvent(const TransportEvent& event);
    void onMessage(const SipMessage& message);
    void onRequest(const std::shared_ptr<ServerTransaction>& transaction);
    void finishWhenIdle();
    void finish();

    Clock& m_clock;
    UaSettings m_settings;
    LocalIdentity m_identity;
    SipConnection m_connection;
    TransactionLayer m_transactions;
    Registrator m_registrator;
    Timer m_stopDeadline;
    bool m_stopping = false;
    bool m_finished = false;
};

} // namespace sipua
