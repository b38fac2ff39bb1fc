/*
 * Turns the transport and registration events of the account's user agent into the online state
 * that the indicator holds. A connection that breaks with an error also restarts the account on
 * the other of the user's two servers, chosen by comparing the address in the settings with the
 * primary one.
 */
#include "connectionhandler.h"

#include "connectionindicator.h"
#include "sipaccount.h"

#include <sipua/events.h>
#include <sipua/transport.h>
#include <sipua/useragent.h>

namespace merovox {

ConnectionHandler::ConnectionHandler(SipAccount& account, ConnectionIndicator& indicator, User user,
                                     QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_indicator(indicator)
    , m_user(std::move(user)) {
    connect(&account.helper(), &sipua::UserAgent::transportEvent, this, &ConnectionHandler::onTransportEvent);
    connect(&account.helper(), &sipua::UserAgent::registrationEvent, this,
            &ConnectionHandler::onRegistrationEvent);
}

void ConnectionHandler::onTransportEvent(const sipua::TransportEvent& event) {
    if (event.kind != sipua::TransportEvent::Disconnected)
        return;
    switch (event.code) {
    case sipua::Transport::kBrokenWithError: {
        m_indicator.setConnection(false);
        const bool onPrimary =
            m_user.server_url && m_account.settings().webSocketUrl == QUrl(*m_user.server_url);
        // An address that is not the primary's, even one matching neither server, leads to the
        // primary: with primary A and failover B, a break on A picks B and a break on B picks A.
        const std::optional<QString>& other = onPrimary ? m_user.server_failover : m_user.server_url;
        // Without the other server the agent stays stopped until the next reachability probe restarts it.
        m_account.restartOn(QUrl(other.value_or(QString())));
        break;
    }
    case sipua::Transport::kCannotOpen:
        m_indicator.setConnection(false);
        break;
    default:
        break;
    }
}

void ConnectionHandler::onRegistrationEvent(const sipua::RegistrationEvent& event) {
    if (event.statusCode == 200)
        m_indicator.setConnection(true);
}

} // namespace merovox
