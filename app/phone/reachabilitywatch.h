#pragma once

#include "core/user.h"

#include <QObject>
#include <QString>

namespace merovox {

class ConnectionIndicator;
class NetworkReachability;
class SipAccount;

// Follows the network while the home shell exists. No link marks the program offline. A link that comes
// (back), once a well-known host name resolves, starts the agent afresh on a new connection (the old one may
// have died with the network): on the user's primary server, which it keeps only if the primary answers,
// else the account moves it straight back to the failover. The link found at start starts the agent only if
// it is not registered already. When the name does not resolve, the program is marked offline. A restart would end the calls in progress, so while a call is live and the agent is still
// registered it waits until the last call ends; a link that comes meanwhile moves the calls to the new network
// (UserAgent::networkChanged).
class ReachabilityWatch : public QObject {
    Q_OBJECT

public:
    ReachabilityWatch(SipAccount& account, ConnectionIndicator& indicator, NetworkReachability& network,
                      QString probeHost, User user, QObject* parent = nullptr);

    // Looks at the current state, then follows every change until the watch is destroyed.
    void start();

private:
    // `changed`: the link came, rather than being there when the watch started.
    void onLink(bool up, bool changed);
    void probe(bool changed);
    void restartAgent(bool reconnect);

    SipAccount& m_account;
    ConnectionIndicator& m_indicator;
    NetworkReachability& m_network;
    QString m_probeHost;
    User m_user;
    bool m_restartHeld = false;
    bool m_reconnectHeld = false;
};

} // namespace merovox
