#pragma once

#include "digest.h"
#include "identity.h"

#include <sipua/clock.h>
#include <sipua/events.h>

#include <QObject>

namespace merovox::sipua {

class TransactionLayer;

// Registration of the device's contact with the realm (RFC 3261 section 10): REGISTER with the requested
// expiry, refreshed 5 s before the expiry the registrar grants, 423 answered with Min-Expires, digest
// challenges answered, and un-registration with expiry 0.
class Registrator final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinExpires = 10;
    static constexpr int kRefreshMarginSeconds = 5;

    Registrator(TransactionLayer& transactions, Clock& clock, LocalIdentity& identity, int expires,
                QObject* parent = nullptr);

    void registerNow();
    // Sends REGISTER with expiry 0 when registered; false when there is nothing to undo.
    bool unregister();
    // The connection broke: a registration in place is lost with it.
    void connectionLost();

    bool isRegistered() const { return m_registered; }
    bool isBusy() const { return m_busy; }

signals:
    void registrationEvent(const sipua::RegistrationEvent& event);

private:
    void send(int expires);
    void onResponse(const SipMessage& response, int expires);
    void onSuccess(const SipMessage& response, int expires);
    int grantedExpiry(const SipMessage& response, int requested) const;

    TransactionLayer& m_transactions;
    LocalIdentity& m_identity;
    DigestAuthenticator m_authenticator;
    Timer m_refreshTimer;
    const QByteArray m_callId;
    const QByteArray m_fromTag;
    quint32 m_cseq = 0;
    int m_expires;
    bool m_registered = false;
    bool m_busy = false;
    bool m_retriedWithMinExpires = false;
};

} // namespace merovox::sipua
