#pragma once

#include "dialog.h"
#include "digest.h"
#include "identity.h"

#include <sipua/clock.h>

#include <QObject>
#include <memory>
#include <optional>

namespace merovox::sipua {

class ServerTransaction;
class TransactionLayer;

// What a subscription is for: the event package and the body type it accepts.
struct EventPackage {
    QByteArray event;  // "dialog"
    QByteArray accept; // "application/dialog-info+xml"
};

// Our subscription to one resource's events (RFC 6665 section 4.1), as a state machine:
//
//   Idle --subscribe--> Subscribing --2xx / NOTIFY--> Pending | Active --refresh--> (same) --Expires: 0-->
//   Unsubscribing --final answer or terminated NOTIFY--> Idle
//
// A refresh goes out before the granted expiry. The notifier ending the subscription (a NOTIFY with
// Subscription-State terminated) or a 481 to a refresh starts a new one; "rejected", "noresource" and
// "invariant", a 489 and other refusals of the initial SUBSCRIBE end it for good (Failed); a request that
// timed out or could not be sent is tried again after kRetrySeconds or the notifier's retry-after. A lost
// connection forgets the dialog: the owner subscribes again once registered.
class Subscription final : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Subscribing, Pending, Active, Unsubscribing, Failed };
    Q_ENUM(State)

    static constexpr int kRequestedExpires = 600;
    static constexpr int kMinExpires = 30;
    static constexpr int kRefreshMarginSeconds = 15;
    static constexpr int kRetrySeconds = 30;
    static constexpr int kMaxRetrySeconds = 3600;

    Subscription(TransactionLayer& transactions, Clock& clock, LocalIdentity& identity, SipUri resource,
                 EventPackage package, QObject* parent = nullptr);
    ~Subscription() override;

    const SipUri& resource() const { return m_resource; }
    State state() const { return m_state; }

    // Starts a new subscription when there is none (Idle or Failed).
    void subscribe();
    // Refreshes an established subscription now (the notifier answers with its full state).
    void refresh();
    // Ends the subscription with an Expires: 0 refresh; false when there is nothing to end.
    bool unsubscribe();
    // The connection broke: the dialog is gone, and so is every timer.
    void connectionLost();

    // Takes a NOTIFY of this subscription (answering it); false when it belongs to another one.
    bool receiveNotify(const std::shared_ptr<ServerTransaction>& transaction);

signals:
    void stateChanged(sipua::Subscription::State state);
    // A new dialog begins: the notifier numbers its documents afresh.
    void restarted();
    // The body of a NOTIFY, when it is of the accepted type or empty (the notifier has no state to tell).
    void notified(const QByteArray& body);

private:
    void setState(State state);
    void sendInitial();
    void sendInDialog(int expires);
    void send(SipMessage request, int expires);
    void onResponse(const SipMessage& request, const SipMessage& response, int expires);
    void onSuccess(const SipMessage& request, const SipMessage& response, int expires);
    void onFailure(const SipMessage& response, int expires);
    void startRefreshTimer(int expires);
    void retryLater(int seconds);
    void restart();
    void handleTermination(const QByteArray& reason, std::optional<int> retryAfter);
    bool matches(const SipMessage& notify) const;

    TransactionLayer& m_transactions;
    Clock& m_clock;
    LocalIdentity& m_identity;
    const SipUri m_resource;
    const EventPackage m_package;
    DigestAuthenticator m_authenticator;
    Timer m_timer; // the refresh, or the next attempt
    std::optional<Dialog> m_dialog;
    SipMessage m_initialRequest; // the last initial SUBSCRIBE, for a NOTIFY that overtakes its answer
    qint64 m_startedAt = 0;
    QByteArray m_callId;
    QByteArray m_localTag;
    quint32 m_cseq = 0;
    int m_expires = kRequestedExpires;
    bool m_retriedWithMinExpires = false;
    // An un-SUBSCRIBE asked for while the initial SUBSCRIBE is out.
    bool m_unsubscribeWhenAnswered = false;
    State m_state = State::Idle;
    // Answers still owed to us hold this to check that the subscription they belong to is alive.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

} // namespace merovox::sipua
