#pragma once

#include <QByteArrayList>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <callmedia/enginemediafactory.h>
#include <media/mediaengine.h>
#include <memory>
#include <sipua/call.h>
#include <sipua/useragent.h>
#include <tonemeter.h>

namespace merovox::testing {

// A member as the program will be one, without screens: the user agent with the engine behind the call-media
// adapter, speaking from the 440 Hz test microphone and playing into a null sink of its own, whose monitor
// a tone meter listens to. It records what its transport received and its transport and registration events.
class TestAgent {
public:
    static constexpr double kOwnTone = 440;
    enum class Server { Primary, Failover };

    // ICE gathers on `localAddresses` only.
    explicit TestAgent(const QStringList& localAddresses = {QStringLiteral("127.0.0.1")});
    ~TestAgent();

    // Certificate authorities that wss:// servers are verified against besides the system's, from the
    // next start on.
    void trust(const QList<QSslCertificate>& authorities) { m_authorities = authorities; }
    // (Re)starts the agent with the identity of a sign-in answer, on its server_url or server_failover.
    bool start(const QJsonObject& signIn, const QString& password, Server server = Server::Primary);
    // Stops the agent and waits until its connection has closed.
    void stop();
    bool waitForRegistration(int timeoutMs = 10000);
    // The status of the first REGISTER answer since the last start (registered or failed); 0 when none came.
    int waitForRegistrationAnswer(int timeoutMs = 10000);
    // Waits for a closed or failed connection since the last start, of any code or of `code`.
    bool waitForDisconnect(int code = -1, int timeoutMs = 10000);

    merovox::sipua::Call* call(const QString& target);
    merovox::sipua::MediaStreamPtr capture();
    // The newest call of this agent, and the events of all its calls in order.
    merovox::sipua::Call* lastCall() const { return m_lastCall; }
    bool waitForEvent(merovox::sipua::CallEvent::Kind kind, int timeoutMs = 10000);
    void clearEvents() { m_events.clear(); }

    // Every text frame the transport received (keep-alive answers aside), in order.
    const QByteArrayList& frames() const { return m_frames; }
    const merovox::media::testing::ToneMeter& heard() const { return *m_heard; }
    merovox::sipua::UserAgent& agent() { return m_agent; }

private:
    QList<QSslCertificate> m_authorities;
    int m_speakerModule = -1;
    QString m_speaker;
    std::unique_ptr<merovox::media::MediaEngine> m_engine;
    std::unique_ptr<merovox::callmedia::EngineMediaFactory> m_media;
    std::unique_ptr<merovox::media::testing::ToneMeter> m_heard;
    merovox::sipua::UserAgent m_agent;
    QPointer<merovox::sipua::Call> m_lastCall;
    QList<merovox::sipua::CallEvent::Kind> m_events;
    QList<merovox::sipua::RegistrationEvent> m_registrations;
    QList<merovox::sipua::TransportEvent> m_transport;
    QByteArrayList m_frames;
};

} // namespace merovox::testing
