#pragma once

#include "core/user.h"

#include <QObject>

namespace merovox::sipua {
struct RegistrationEvent;
struct TransportEvent;
} // namespace merovox::sipua

namespace merovox {

class ConnectionIndicator;
class SipAccount;

// Follows the agent's transport and registration events while the home shell exists:
// - an open connection that breaks with an error (1002) marks the program offline and moves the agent to
//   the other server of `user` (primary <-> failover), every time;
// - a connection that cannot be opened (500) marks it offline; the agent keeps retrying the same server;
// - a REGISTER answered 200 (a registration or an un-registration) marks it online;
// - everything else changes nothing.
class ConnectionHandler : public QObject {
    Q_OBJECT

public:
    ConnectionHandler(SipAccount& account, ConnectionIndicator& indicator, User user, QObject* parent = nullptr);

    void onTransportEvent(const sipua::TransportEvent& event);
    void onRegistrationEvent(const sipua::RegistrationEvent& event);

private:
    SipAccount& m_account;
    ConnectionIndicator& m_indicator;
    User m_user;
};

} // namespace merovox
