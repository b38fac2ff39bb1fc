/*
 * Turns each link report into an offline mark or a host look-up, and a found host into a restart
 * of the agent through SipAccount::handleSave.
 */
#include "reachabilitywatch.h"

#include "connectionindicator.h"
#include "networkreachability.h"
#include "sipaccount.h"

#include <QPointer>
#include <sipua/useragent.h>

namespace merovox {

ReachabilityWatch::ReachabilityWatch(SipAccount& account, ConnectionIndicator& indicator,
                                     NetworkReachability& network, QString probeHost, User user, QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_indicator(indicator)
    , m_network(network)
    , m_probeHost(std::move(probeHost))
    , m_user(std::move(user)) {}

void ReachabilityWatch::start() {
    // The signal reports later changes only, so the present state has to be handled here.
    onLink(m_network.hasLink());
    connect(&m_network, &NetworkReachability::linkChanged, this, &ReachabilityWatch::onLink);
    connect(&m_account, &SipAccount::lastCallEnded, this, [this] {
        if (!m_restartHeld)
            return;
        m_restartHeld = false;
        m_account.handleSave(m_user);
    });
}

void ReachabilityWatch::onLink(bool up) {
    if (up)
        probe();
    else
        m_indicator.setConnection(false);
}

void ReachabilityWatch::probe() {
    // The answer comes later and the watch may be gone by then; the guarded pointer turns it into
    // a no-op.
    m_network.lookUpHost(m_probeHost, [self = QPointer<ReachabilityWatch>(this)](bool found) {
        if (!self)
            return;
        if (found)
            self->restartAgent();
        else
            self->m_indicator.setConnection(false);
    });
}

void ReachabilityWatch::restartAgent() {
    if (m_account.hasLiveCall() && m_account.helper().isRegistered()) {
        // Several links during one call set the same flag, so they add up to one restart when
        // lastCallEnded arrives.
        m_restartHeld = true;
        return;
    }
    m_account.handleSave(m_user);
}

} // namespace merovox
