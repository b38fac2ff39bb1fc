#include "connectionhandler.h"

#include "connectionindicator.h"
#include "core/logcategories.h"
#include "sipaccount.h"

#include <sipua/events.h>
#include <sipua/transport.h>
#include <sipua/useragent.h>

namespace merovox {

ConnectionHandler::ConnectionHandler(SipAccount& account, ConnectionIndicator& indicator, QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_indicator(indicator) {
    connect(&account.helper(), &sipua::UserAgent::transportEvent, this, &ConnectionHandler::onTransportEvent);
    connect(&account.helper(), &sipua::UserAgent::registrationEvent, this,
            &ConnectionHandler::onRegistrationEvent);
    m_indicator.setConnection(account.helper().isRegistered());
}

void ConnectionHandler::onTransportEvent(const sipua::TransportEvent& event) {
    if (event.kind != sipua::TransportEvent::Disconnected)
        return;
    if (event.code == sipua::Transport::kBrokenWithError || event.code == sipua::Transport::kCannotOpen)
        m_indicator.setConnection(false);
}

void ConnectionHandler::onRegistrationEvent(const sipua::RegistrationEvent& event) {
    if (event.kind == sipua::RegistrationEvent::RegistrationFailed)
        qCDebug(lcPhone).noquote() << "The PBX refused the registration:" << event.statusCode
                                   << QString::fromUtf8(event.reasonPhrase);
    // The agent's own state, not the event's kind: the un-registration of a run that a restart replaced
    // may come after the new run has registered.
    m_indicator.setConnection(m_account.helper().isRegistered());
}

} // namespace merovox
