#include "testagent.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <callmedia/enginestream.h>

namespace merovox::testing {

namespace sipua = merovox::sipua;

namespace {

// With the process id this makes the sink name unique: the first agent of process 4242 gets
// merovox_agent_4242_1.
int nextAgentNumber() {
    static int count = 0;
    return ++count;
}

// Returns what the command printed, trimmed. A command that cannot run or prints nothing gives an
// empty string, which the caller must expect.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TestAgent::TestAgent(const QStringList& localAddresses) {
    // One speaker per agent, so that agents of one test (and tests running side by side) hear only their
    // calls.
    m_speaker =
        QStringLiteral("merovox_agent_%1_%2").arg(QCoreApplication::applicationPid()).arg(nextAgentNumber());
    bool ok = false;
    m_speakerModule = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                             QStringLiteral("sink_name=") + m_speaker,
                             QStringLiteral("sink_properties=device.description=") + m_speaker})
                          .toInt(&ok);
    if (!ok)
        m_speakerModule = -1;
    merovox::media::MediaSettings settings;
    settings.localAddresses = localAddresses;
    m_engine = std::make_unique<merovox::media::MediaEngine>(settings);
    m_engine->selectAudioOutput(m_speaker);
    m_media = std::make_unique<merovox::callmedia::EngineMediaFactory>(*m_engine);
    m_heard = std::make_unique<merovox::media::testing::ToneMeter>(m_speaker + QStringLiteral(".monitor"));
    m_agent.setMediaFactory(m_media.get());
    QObject::connect(&m_agent, &sipua::UserAgent::callEvent,
                     [this](sipua::Call* call, const sipua::CallEvent& event) {
                         if (event.kind == sipua::CallEvent::CallInitiation)
                             m_lastCall = call;
                         m_events.append(event.kind);
                     });
    QObject::connect(&m_agent, &sipua::UserAgent::registrationEvent,
                     [this](const sipua::RegistrationEvent& event) { m_registrations.append(event); });
    QObject::connect(&m_agent, &sipua::UserAgent::transportEvent,
                     [this](const sipua::TransportEvent& event) { m_transport.append(event); });
    m_agent.setReceiveHook([this](const QByteArray& frame) { m_frames.append(frame); });
}

TestAgent::~TestAgent() {
    // The stopped run un-registers before the engine goes.
    stop();
    // The meter listens to the sink's monitor, so it goes before the module that provides it is
    // unloaded.
    m_heard.reset();
    if (m_speakerModule >= 0)
        pactl({QStringLiteral("unload-module"), QString::number(m_speakerModule)});
}

void TestAgent::stop() {
    if (!m_agent.isRunning())
        return;
    // Old disconnects would satisfy the wait below at once, so they are dropped before the agent
    // is told to stop.
    m_transport.clear();
    m_agent.stop();
    if (!waitForDisconnect(-1, 3000))
        qWarning("the agent did not close its connection in time");
}

bool TestAgent::start(const QJsonObject& signIn, const QString& password, Server server) {
    sipua::UaSettings settings;
    const auto urlKey =
        server == Server::Primary ? QLatin1String("server_url") : QLatin1String("server_failover");
    settings.webSocketUrl = QUrl(signIn.value(urlKey).toString());
    const QString user = signIn.value(QLatin1String("username")).toString();
    settings.uri = user + QLatin1Char('@') + signIn.value(QLatin1String("realm")).toString();
    settings.authorizationUser = user;
    settings.password = password;
    settings.displayName = signIn.value(QLatin1String("full_name")).toString();
    settings.extraCaCertificates = m_authorities;
    m_registrations.clear();
    m_transport.clear();
    return m_agent.start(settings);
}

bool TestAgent::waitForRegistration(int timeoutMs) {
    return QTest::qWaitFor([this] { return m_agent.isRegistered(); }, timeoutMs);
}

int TestAgent::waitForRegistrationAnswer(int timeoutMs) {
    // Unregistered events are passed over, as they do not answer the question of whether a
    // registration succeeded or failed. The search is repeated after the wait, because the list
    // can grow while events are processed.
    const auto answered = [this] {
        return std::find_if(m_registrations.cbegin(), m_registrations.cend(), [](const auto& event) {
            return event.kind != sipua::RegistrationEvent::Unregistered;
        });
    };
    if (!QTest::qWaitFor([&] { return answered() != m_registrations.cend(); }, timeoutMs))
        return 0;
    return answered()->statusCode;
}

bool TestAgent::waitForDisconnect(int code, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            return std::any_of(m_transport.cbegin(), m_transport.cend(), [code](const auto& event) {
                // A negative code matches any disconnect; otherwise the recorded code must be
                // equal.
                return event.kind == sipua::TransportEvent::Disconnected && (code < 0 || event.code == code);
            });
        },
        timeoutMs);
}

sipua::MediaStreamPtr TestAgent::capture() {
    // An exact constraint asks for this microphone and accepts no substitute, so the agent speaks
    // with the known test tone.
    const QVariantMap exact{{QStringLiteral("exact"), QStringLiteral("merovox_mic")}};
    return merovox::callmedia::EngineStream::wrap(m_engine->getUserMedia(
        {{QStringLiteral("audio"), QVariantMap{{QStringLiteral("deviceId"), exact}}}}));
}

sipua::Call* TestAgent::call(const QString& target) {
    return m_agent.call(target, capture());
}

// Returns at once when the kind is already recorded. To wait for a new occurrence, call
// clearEvents() before the action that causes it.
bool TestAgent::waitForEvent(sipua::CallEvent::Kind kind, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_events.contains(kind); }, timeoutMs);
}

} // namespace merovox::testing
