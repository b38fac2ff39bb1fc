#pragma once

#include "identity.h"

#include <sipua/clock.h>
#include <sipua/dialoginfo.h>

#include <QHash>
#include <QObject>
#include <QStringList>
#include <deque>
#include <memory>

namespace merovox::sipua {

class ServerTransaction;
class Subscription;
class TransactionLayer;

// The line states of the lines the member watches (colleagues' extensions), from one dialog event
// subscription each (RFC 4235). Subscriptions start once the agent is registered, at most
// kConcurrentSubscribes at a time, so a long list reaches the PBX spread over time; a lost connection ends
// them all (every state Unknown) until the next registration.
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
    // Ends every subscription (Expires: 0); the NOTIFYs that follow are still answered.
    void unsubscribeAll();

    // Takes a NOTIFY of one of the subscriptions; false when none knows it.
    bool receiveNotify(const std::shared_ptr<ServerTransaction>& transaction);

    LineState lineState(const QString& line) const;

signals:
    void lineStateChanged(const QString& line, sipua::LineState state);

private:
    struct Line;
    void add(const QString& line);
    void startWaiting();
    void onNotified(Line& line, const QByteArray& body);
    void report(Line& line, LineState state);
    int subscribing() const;

    TransactionLayer& m_transactions;
    Clock& m_clock;
    LocalIdentity& m_identity;
    QHash<QString, std::shared_ptr<Line>> m_lines;
    QStringList m_names;           // the watched lines in the order they were named
    std::deque<QString> m_waiting; // lines to subscribe to, in the order they were named
    bool m_resumed = false;
};

} // namespace merovox::sipua
