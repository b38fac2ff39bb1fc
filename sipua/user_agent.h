#pragma once

#include "backoff.h"
#include "connection.h"
#include "events.h"
#include "settings.h"

#include <QObject>
#include <functional>
#include <memory>

namespace sipua {

class AgentRun;
class Clock;
class QtClock;

// The SIP user agent: one object for the life of the program. start() builds a run from the settings
// (stopping the previous one first) and connects; stop() un-registers and closes. Listeners connect to its
// signals once and stay connected across restarts.
class UserAgent final : public QObject {
    Q_OBJECT
public:
    using TransportFactory = std::function<std::unique_ptr<Transport>(const UaSettings& settings)>;
    using ReceiveHook = SipConnection::ReceiveHook;

    // The production agent: Qt timers and WebSocket transport.
    explicit UserAgent(QObject* parent = nullptr);
    UserAgent(Clock& clock, TransportFactory transports, ReconnectBackoff::RandomSource random = {},
              QObject* parent = nullptr);
    ~UserAgent() override;

    // False when the settings cannot make an agent (see AgentRun::begin); the agent then stays stopped.
    bool start(const UaSettings& settings);
    void stop();

    bool isRunning() const { return m_run != nullptr; }
    bool isConnecting() const;
    bool isConnected() const;
    bool isRegistered() const;
    const UaSettings& settings() const { return m_settings; }
    QByteArray instanceId() const { return m_instanceId; }

    // Sees every text frame from the server except keep-alive answers, before the SIP stack does.
    void setReceiveHook(ReceiveHook hook) { m_receiveHook = std::move(hook); }

signals:
    void transportEvent(const sipua::TransportEvent& event);
    void registrationEvent(const sipua::RegistrationEvent& event);
    // A NOTIFY or MESSAGE outside any dialog (already answered with 200).
    void requestReceived(const sipua::SipMessage& request);

private:
    std::unique_ptr<QtClock> m_ownClock;
    Clock& m_clock;
    TransportFactory m_transports;
    ReconnectBackoff::RandomSource m_random;
    ReceiveHook m_receiveHook;
    UaSettings m_settings;
    QByteArray m_instanceId;
    AgentRun* m_run = nullptr; // the current run; stopped runs finish on their own
};

} // namespace sipua
