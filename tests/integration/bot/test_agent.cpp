/*
 * Runs a SIP user agent with real media inside the test process and makes its sound measurable.
 * The engine plays into a null sink created for this process, and a tone meter listens to that
 * sink's monitor. Call events are collected in a list as they arrive, and the wait methods spin
 * the event loop until the state or event they look for appears.
 */
#include "test_agent.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <callmedia/enginestream.h>

namespace {

QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TestAgent::TestAgent() {
    // The process id keeps the sink names of test programs running side by side apart.
    m_speaker = QStringLiteral("merovox_agent_%1").arg(QCoreApplication::applicationPid());
    bool ok = false;
    // pactl prints the index of the loaded module, which the destructor needs for unloading. Empty
    // or non-numeric output fails toInt, and -1 then marks that there is nothing to unload.
    m_speakerModule = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                             QStringLiteral("sink_name=") + m_speaker,
                             QStringLiteral("sink_properties=device.description=") + m_speaker})
                          .toInt(&ok);
    if (!ok)
        m_speakerModule = -1;
    merovox::media::MediaSettings settings;
    settings.localAddresses = {QStringLiteral("127.0.0.1")};
    m_engine = std::make_unique<merovox::media::MediaEngine>(settings);
    m_engine->selectAudioOutput(m_speaker);
    m_media = std::make_unique<merovox::callmedia::EngineMediaFactory>(*m_engine);
    m_heard = std::make_unique<merovox::media::testing::ToneMeter>(m_speaker + QStringLiteral(".monitor"));
    m_agent.setMediaFactory(m_media.get());
    QObject::connect(&m_agent, &sipua::UserAgent::callEvent,
                     [this](sipua::Call* call, const sipua::CallEvent& event) {
                         // The call is stored before its event is appended, so a test that has
                         // waited for CallInitiation finds it in lastCall().
                         if (event.kind == sipua::CallEvent::CallInitiation)
                             m_lastCall = call;
                         m_events.append(event.kind);
                     });
}

TestAgent::~TestAgent() {
    // Give the stopped run the time to un-register before the engine goes.
    bool closed = !m_agent.isRunning();
    // Connected before stop(), so that a disconnect reported during that call is not missed. An
    // agent that was not running starts with closed set and does not wait.
    QObject::connect(&m_agent, &sipua::UserAgent::transportEvent,
                     [&closed](const sipua::TransportEvent& event) {
                         closed = closed || event.kind == sipua::TransportEvent::Disconnected;
                     });
    m_agent.stop();
    if (!QTest::qWaitFor([&closed] { return closed; }, 3000))
        qWarning("the agent did not close its connection in time");
    // The meter goes before the sink whose monitor it reads.
    m_heard.reset();
    if (m_speakerModule >= 0)
        pactl({QStringLiteral("unload-module"), QString::number(m_speakerModule)});
}

bool TestAgent::start(const QJsonObject& signIn, const QString& password) {
    sipua::UaSettings settings;
    settings.webSocketUrl = QUrl(signIn.value(QLatin1String("server_url")).toString());
    const QString user = signIn.value(QLatin1String("username")).toString();
    settings.uri = user + QLatin1Char('@') + signIn.value(QLatin1String("realm")).toString();
    settings.authorizationUser = user;
    settings.password = password;
    settings.displayName = signIn.value(QLatin1String("full_name")).toString();
    return m_agent.start(settings);
}

bool TestAgent::waitForRegistration(int timeoutMs) {
    return QTest::qWaitFor([this] { return m_agent.isRegistered(); }, timeoutMs);
}

sipua::MediaStreamPtr TestAgent::capture() {
    // The constructor loads a module for the speaker only, so a source named merovox_mic has to
    // exist already.
    const QVariantMap exact{{QStringLiteral("exact"), QStringLiteral("merovox_mic")}};
    return merovox::callmedia::EngineStream::wrap(m_engine->getUserMedia(
        {{QStringLiteral("audio"), QVariantMap{{QStringLiteral("deviceId"), exact}}}}));
}

sipua::Call* TestAgent::call(const QString& target) {
    return m_agent.call(target, capture());
}

// An event recorded before the wait also counts, so the list must be cleared between calls or an
// earlier Confirmed would satisfy the next wait at once.
bool TestAgent::waitForEvent(sipua::CallEvent::Kind kind, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_events.contains(kind); }, timeoutMs);
}
