#pragma once

#include "connection.h"
#include "dialog.h"
#include "identity.h"
#include "linewatch.h"
#include "pathrecovery.h"
#include "registrator.h"
#include "transactionlayer.h"

#include <sipua/call.h>
#include <sipua/settings.h>

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

namespace merovox::sipua {

// Everything one start of the agent builds: the connection, the transaction layer, the registrator, and the
// routing of requests to the live calls. A stop ends the live calls, un-registers when registered, waits for
// pending transactions for at most 2 s, closes and reports finished(). Call objects belong to `callOwner`
// (the agent), so that they outlive the run.
class AgentRun final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStopGraceMs = 2000;
    // How many ended dialogs an INVITE with Replaces is still told about (603 rather than 481).
    static constexpr int kRememberedEndedDialogs = 32;
    // How often the address under the connection is looked for among this computer's while calls are live.
    static constexpr qint64 kAddressCheckMs = 500;
    using LocalAddresses = std::function<QList<QHostAddress>()>;

    AgentRun(const UaSettings& settings, const QByteArray& instanceId, std::unique_ptr<Transport> transport,
             Clock& clock, ReconnectBackoff backoff, SipConnection::ReceiveHook hook, MediaFactory* media,
             QObject* callOwner, QObject* parent = nullptr);

    // Starts connecting; false when the settings cannot make an agent (the URL is not ws:// or wss://, the
    // SIP URI does not parse).
    bool begin();
    void stop();

    bool isConnecting() const { return m_connection.isConnecting(); }
    bool isConnected() const { return m_connection.isConnected(); }
    bool isRegistered() const { return m_registrator.isRegistered(); }
    bool isStopping() const { return m_stopping; }

    // A new outgoing call (announced through callCreated before its INVITE goes out); nullptr when the
    // target is unusable or there is no media engine. `transfer`: the target is a Refer-To URI whose
    // Replaces header goes into the INVITE.
    Call* placeCall(const QString& target, const MediaStreamPtr& localStream, const CallOptions& options,
                    bool transfer = false);
    // The colleagues' lines whose state this run follows once registered.
    void watchLines(const QStringList& lines) { m_lineWatch.setLines(lines); }

    // The network changed under the run (a new network, an address gone): the calls are restored on a new
    // connection (PathRecovery).
    void pathChanged();
    // This computer's addresses, for noticing that the connection's own has gone.
    void setLocalAddresses(LocalAddresses addresses) { m_localAddresses = std::move(addresses); }

signals:
    void transportEvent(const sipua::TransportEvent& event);
    void registrationEvent(const sipua::RegistrationEvent& event);
    // A MESSAGE outside a dialog (already answered with 200).
    void requestReceived(const sipua::SipMessage& request);
    // A NOTIFY outside a dialog of an accepted event package (already answered with 200).
    void notifyReceived(const QByteArray& eventPackage, const sipua::SipMessage& request);
    void finished();
    void lineStateChanged(const QString& line, sipua::LineState state);
    // A call was made (incoming or outgoing); its events follow.
    void callCreated(sipua::Call* call);

private:
    void onTransportEvent(const TransportEvent& event);
    void onMessage(const SipMessage& message);
    void onRequest(const std::shared_ptr<ServerTransaction>& transaction);
    void receiveNotify(const std::shared_ptr<ServerTransaction>& transaction);
    // An INVITE outside a dialog with a Replaces header: it takes over the call it names, or is refused.
    void receiveReplacingInvite(const std::shared_ptr<ServerTransaction>& transaction);
    int liveCalls() const;
    void onAck(const SipMessage& ack);
    void onStraySuccess(const SipMessage& response);
    void adopt(Call* call);
    Call* findCall(const std::function<bool(Call*)>& predicate) const;
    QList<Call*> establishedCalls() const;
    void watchAddress();
    void checkAddress();
    void finishWhenIdle();
    void finish();

    Clock& m_clock;
    UaSettings m_settings;
    LocalIdentity m_identity;
    SipConnection m_connection;
    TransactionLayer m_transactions;
    Registrator m_registrator;
    LineWatch m_lineWatch;
    MediaFactory* m_media;
    QObject* m_callOwner;
    std::optional<CallContext> m_callContext;
    QList<QPointer<Call>> m_calls; // live calls
    QList<DialogId> m_endedDialogs; // the dialogs of the latest ended calls, oldest first
    PathRecovery m_recovery;
    LocalAddresses m_localAddresses;
    QHostAddress m_connectionAddress; // the connection's local address when last looked at
    Timer m_addressCheck;
    Timer m_stopDeadline;
    bool m_stopping = false;
    bool m_finished = false;
};

} // namespace merovox::sipua
