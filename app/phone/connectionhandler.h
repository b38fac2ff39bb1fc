#pragma once

#include <QObject>

namespace merovox::sipua {
struct RegistrationEvent;
struct TransportEvent;
} // namespace merovox::sipua

namespace merovox {

class ConnectionIndicator;
class SipAccount;

// Keeps the connection indicator true to the agent while the home shell exists: online exactly while the
// agent is registered. A refused registration (401, 403, 500, ...), a lost one, and a connection that cannot
// be opened or breaks with an error (500, 1002) show offline; the server switch itself is the account's.
class ConnectionHandler : public QObject {
    Q_OBJECT

public:
    ConnectionHandler(SipAccount& account, ConnectionIndicator& indicator, QObject* parent = nullptr);

    void onTransportEvent(const sipua::TransportEvent& event);
    void onRegistrationEvent(const sipua::RegistrationEvent& event);

private:
    SipAccount& m_account;
    ConnectionIndicator& m_indicator;
};

} // namespace merovox
