/*
 * Turns link reports into agent restarts or an offline mark: a link is first tested with a host
 * look-up, and only a found host leads to a restart. A restart that would cut live calls is parked
 * in two flags, which the account's lastCallEnded signal redeems. The constructor only stores its
 * arguments, so nothing is followed until start() is called.
 */
#include "reachabilitywatch.h"

#include "connectionindicator.h"
#include "networkreachability.h"
#include "sipaccount.h"

#include <QPointer>
#include <sipua/useragent.h>

namespace merovox {

ReachabilityWatch::ReachabilityWatch(SipAccount& account, ConnectionIndicator& indicator,
                                     NetworkReachability& network, QString probeHost, User user,
                                     QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_indicator(indicator)
    , m_network(network)
    , m_probeHost(std::move(probeHost))
    , m_user(std::move(user)) {}

void ReachabilityWatch::start() {
    onLink(m_network.hasLink(), false);
    connect(&m_network, &NetworkReachability::linkChanged, this, [this](bool up) { onLink(up, true); });
    connect(&m_account, &SipAccount::lastCallEnded, this, [this] {
        if (!m_restartHeld)
            return;
        // Both flags are cleared before restartAgent() runs, since it may set them again.
        m_restartHeld = false;
        restartAgent(std::exchange(m_reconnectHeld, false));
    });
}

void ReachabilityWatch::onLink(bool up, bool changed) {
    if (up)
        probe(changed);
    else
        m_indicator.setConnection(false);
}

void ReachabilityWatch::probe(bool changed) {
    // The answer may come after the watch is gone; the QPointer is then null and the result is
    // dropped.
    m_network.lookUpHost(m_probeHost, [self = QPointer<ReachabilityWatch>(this), changed](bool found) {
        if (!self)
            return;
        if (found)
            self->restartAgent(changed);
        else
            self->m_indicator.setConnection(false);
    });
}

void ReachabilityWatch::restartAgent(bool reconnect) {
    if (m_account.hasLiveCall() && (reconnect || m_account.helper().isRegistered())) {
        // The calls move to the new network with the agent (a new connection, ICE restarted); the fresh start
        // waits for the last of them.
        if (reconnect)
            m_account.helper().networkChanged();
        m_restartHeld = true;
        // A held reconnect is not downgraded by a later plain restart: true, then false, stays
        // true.
        m_reconnectHeld = m_reconnectHeld || reconnect;
        return;
    }
    if (reconnect)
        m_account.reconnect(m_user);
    else
        m_account.handleSave(m_user);
}

} // namespace merovox
