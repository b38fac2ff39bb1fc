#pragma once

#include "backoff.h"
#include "callevent.h"
#include "clock.h"
#include "linestate.h"
#include "events.h"
#include "media.h"
#include "message.h"
#include "settings.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace merovox::telephony {
class QtClock;
}

namespace merovox::sipua {

class AgentRun;
class Call;
class Transport;

// The SIP user agent: one object for the life of the program. start() builds a run from the settings
// (stopping the previous one first) and connects; stop() un-registers and closes. Listeners connect to its
// signals once and stay connected across restarts.
class UserAgent final : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<sipua/call.h>)
public:
    using TransportFactory = std::function<std::unique_ptr<Transport>(const UaSettings& settings)>;
    using ReceiveHook = std::function<void(const QByteArray& frame)>;

    // The production agent: Qt timers and WebSocket transport.
    explicit UserAgent(QObject* parent = nullptr);
    UserAgent(Clock& clock, TransportFactory transports, ReconnectBackoff::RandomSource random = {},
              QObject* parent = nullptr);
    ~UserAgent() override;

    // False when the settings cannot make an agent (see AgentRun::begin); the agent then stays stopped. The
    // settings it runs with already, while it is registered, keep that run and its registration.
    bool start(const UaSettings& settings);
    void stop();

    bool isRunning() const { return m_run != nullptr; }
    bool isConnecting() const;
    bool isConnected() const;
    bool isRegistered() const;
    const UaSettings& settings() const { return m_settings; }
    // The clock the agent's timers run on.
    Clock& clock() const { return m_clock; }
    QByteArray instanceId() const { return m_instanceId; }

    // The media engine for calls (not owned; it must outlive the agent). Without one, calls are refused.
    void setMediaFactory(MediaFactory* media) { m_media = media; }

    // Places an audio call to a number, an extension or a SIP URI. The call is announced with a
    // call-initiation event before its INVITE leaves. Returns nullptr, and sends nothing, when the transport
    // is not connected ("Not connected, you will need to register.") or the target is unusable. A call
    // object stays valid for a while after it ends (the last kKeptEndedCalls ended calls are kept).
    Call* call(const QString& target, const MediaStreamPtr& localStream, const CallOptions& options = {});
    // Places the call a transfer asked of us names (a Refer event's target): as call(), and a Replaces header
    // of the URI (RFC 3891) goes into the INVITE, so that the target's call is taken over. Other URI headers
    // are dropped, here and in call().
    Call* callForTransfer(const QString& referTarget, const MediaStreamPtr& localStream);
    static constexpr int kKeptEndedCalls = 16;

    // The lines (colleagues' numbers or SIP URIs) whose state the agent follows while registered, through
    // this run and every later one; lineStateChanged reports each change.
    void setWatchedLines(const QStringList& lines);
    const QStringList& watchedLines() const { return m_watchedLines; }
    // The last state reported for a watched line (Unknown while not registered).
    LineState lineState(const QString& line) const { return m_lineStates.value(line, LineState::Unknown); }

    // The computer moved to another network, or the one it had changed: calls in progress are restored on a
    // new connection (with an ICE restart), and the agent registers again.
    void networkChanged();
    // This computer's addresses (QNetworkInterface's in the program): calls in progress are restored when the
    // address under the connection disappears.
    void setLocalAddresses(std::function<QList<QHostAddress>()> addresses);

    // Sees every text frame from the server except keep-alive answers, before the SIP stack does.
    void setReceiveHook(ReceiveHook hook) { m_receiveHook = std::move(hook); }

signals:
    void transportEvent(const sipua::TransportEvent& event);
    void registrationEvent(const sipua::RegistrationEvent& event);
    // A MESSAGE outside any dialog (already answered with 200).
    void requestReceived(const sipua::SipMessage& request);
    // A NOTIFY outside any dialog whose event package the settings accept (already answered with 200); NOTIFYs
    // of other packages are refused with 489 and never raised.
    void notifyReceived(const QByteArray& eventPackage, const sipua::SipMessage& request);
    // Every event of every call, in the order they happen.
    void callEvent(sipua::Call* call, const sipua::CallEvent& event);
    void lineStateChanged(const QString& line, sipua::LineState state);
    // An operation refused with a reason (for the debug console).
    void agentError(const QString& message);

private:
    std::unique_ptr<merovox::telephony::QtClock> m_ownClock;
    Clock& m_clock;
    TransportFactory m_transports;
    ReconnectBackoff::RandomSource m_random;
    ReceiveHook m_receiveHook;
    UaSettings m_settings;
    QByteArray m_instanceId;
    std::function<QList<QHostAddress>()> m_localAddresses;
    void adopt(Call* call);
    void setLineState(const QString& line, LineState state);
    Call* placeCall(const QString& target, const MediaStreamPtr& localStream, const CallOptions& options,
                    bool transfer);
    QStringList m_watchedLines;
    QHash<QString, LineState> m_lineStates;

    MediaFactory* m_media = nullptr;
    QList<Call*> m_endedCalls;
    AgentRun* m_run = nullptr; // the current run; stopped runs finish on their own
};

} // namespace merovox::sipua
