#pragma once

#include "identity.h"

#include <sipua/clock.h>
#include <sipua/linestate.h>

#include <QHash>
#include <QObject>
#include <QStringList>
#include <deque>
#include <memory>

namespace merovox::sipua {

class ServerTransaction;
class Subscription;
class TransactionLayer;

// The states of the lines the member watches (colleagues' extensions). Each line has two subscriptions: its
// dialog event package (RFC 4235: idle, ringing, on a call) and its registration event package (RFC 3680:
// offline while no device is registered). Subscriptions start once the agent is registered, at most
// kConcurrentSubscribes initial SUBSCRIBEs at a time, so a long list reaches the PBX spread over time; a lost
// connection ends them all (every state Unknown) until the next registration.
class LineWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr int kConcurrentSubscribes = 8;

    LineWatch(TransactionLayer& transactions, Clock& clock, LocalIdentity& identity, QObject* parent = nullptr);
    ~LineWatch() override;

    // The lines to watch (numbers or SIP URIs); lines no longer named are un-subscribed.
    void setLines(const QStringList& lines);
    // Registered: subscribes to every line that has no subscription.
    void resume();
    void connectionLost();
    // Ends every subscription (Expires: 0).
    void unsubscribeAll();

    // Takes a NOTIFY of one of the subscriptions; false when none knows it.
    bool receiveNotify(const std::shared_ptr<ServerTransaction>& transaction);

signals:
    void lineStateChanged(const QString& line, sipua::LineState state);

private:
    struct Line;
    void add(const QString& name);
    Subscription* watch(Line& line, bool registration);
    void startWaiting();
    void update(Line& line);
    int subscribing() const;

    TransactionLayer& m_transactions;
    Clock& m_clock;
    LocalIdentity& m_identity;
    QHash<QString, std::shared_ptr<Line>> m_lines;
    QStringList m_names;               // the watched lines in the order they were named
    std::deque<Subscription*> m_waiting; // subscriptions to start, in that order
    bool m_resumed = false;
    bool m_starting = false;
};

} // namespace merovox::sipua
