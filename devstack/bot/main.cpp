// merovox-bot: a headless member of the local stack. It registers with the PBX, answers every call (echoing
// what it hears, or playing a tone) and takes orders on a loopback control port; see ControlServer.

#include "bot.h"
#include "botaudio.h"
#include "botlogging.h"
#include "controlserver.h"
#include "stopsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSslCertificate>
#include <QTimer>
#include <callmedia/enginemediafactory.h>
#include <cstdio>
#include <media/mediaengine.h>
#include <sipua/useragent.h>

using namespace merovox::bot;

namespace sipua = merovox::sipua;

namespace {

// Upper bound on the wait for the Disconnected event after agent.stop(); once it has passed, the
// bot exits with 0 all the same.
constexpr int kStopTimeoutMs = 3000;
// A bot answers every call, each with a microphone and a speaker stream of the sound server: a few at once
// are plenty for the demo and the tests, and more are answered 486 Busy Here.
constexpr int kMaxCalls = 4;

// Filled by readOptions() and read by main(). A controlPort of 0 lets the system pick a free port,
// which main() then prints.
struct Options {
    sipua::UaSettings sip;
    BotAudio::Mode mode = BotAudio::Mode::Echo;
    int toneFrequency = 1000;
    quint16 controlPort = 0;
    QStringList mediaAddresses{QStringLiteral("127.0.0.1")};
};

// Turns the command line into Options, or gives nullopt with the reason in *error, which main()
// prints before it returns 2. The pointer is written without a null test, so callers must pass a
// real one.
std::optional<Options> readOptions(const QCoreApplication& app, QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A headless member that registers with the PBX and answers calls with an echo or a "
                       "tone. The password comes from MEROVOX_BOT_PASSWORD or --password."));
    parser.addHelpOption();
    const QCommandLineOption url(QStringLiteral("url"),
                                 QStringLiteral("SIP WebSocket address (ws:// or wss://)."),
                                 QStringLiteral("url"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("SIP user name."),
                                  QStringLiteral("user"));
    const QCommandLineOption realm(QStringLiteral("realm"), QStringLiteral("SIP domain."),
                                   QStringLiteral("realm"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("SIP password (prefer MEROVOX_BOT_PASSWORD)."),
                                      QStringLiteral("password"));
    const QCommandLineOption name(QStringLiteral("display-name"), QStringLiteral("Display name."),
                                  QStringLiteral("name"));
    const QCommandLineOption userAgent(QStringLiteral("user-agent"), QStringLiteral("User-Agent text."),
                                       QStringLiteral("text"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"),
                                    QStringLiteral("Extra CA certificates (PEM) trusted for wss://."),
                                    QStringLiteral("file"));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("echo (default) or tone."),
                                  QStringLiteral("mode"), QStringLiteral("echo"));
    const QCommandLineOption frequency(QStringLiteral("frequency"),
                                       QStringLiteral("Tone frequency in Hz (tone mode, default 1000)."),
                                       QStringLiteral("hz"), QStringLiteral("1000"));
    const QCommandLineOption control(QStringLiteral("control-port"),
                                     QStringLiteral("Control port on 127.0.0.1 (default: any free port)."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption mediaAddress(
        QStringLiteral("media-address"),
        QStringLiteral("An address ICE gathers on; repeat for more (default: 127.0.0.1 alone)."),
        QStringLiteral("address"));
    parser.addOptions(
        {url, user, realm, password, name, userAgent, caFile, mode, frequency, control, mediaAddress});
    // Ends the process itself for --help and for unknown options, so the checks below only see
    // options declared above.
    parser.process(app);

    Options options;
    options.sip.webSocketUrl = QUrl(parser.value(url));
    const QString userName = parser.value(user);
    // A missing --url yields an empty QUrl, which counts as invalid, so the one test covers both
    // cases.
    if (!options.sip.webSocketUrl.isValid() || userName.isEmpty() || parser.value(realm).isEmpty()) {
        *error = QStringLiteral("--url, --user and --realm are required");
        return std::nullopt;
    }
    options.sip.uri = userName + QLatin1Char('@') + parser.value(realm);
    options.sip.authorizationUser = userName;
    options.sip.maxLiveCalls = kMaxCalls;
    // A --password on the command line wins over the variable even when it is empty, and an empty
    // one is then refused below.
    options.sip.password =
        parser.isSet(password) ? parser.value(password) : qEnvironmentVariable("MEROVOX_BOT_PASSWORD");
    if (options.sip.password.isEmpty()) {
        *error = QStringLiteral("no password: set MEROVOX_BOT_PASSWORD or --password");
        return std::nullopt;
    }
    options.sip.displayName = parser.value(name);
    if (parser.isSet(userAgent))
        options.sip.userAgent = parser.value(userAgent);
    if (parser.isSet(caFile)) {
        options.sip.extraCaCertificates = QSslCertificate::fromPath(parser.value(caFile));
        if (options.sip.extraCaCertificates.isEmpty()) {
            *error = QStringLiteral("no certificate in ") + parser.value(caFile);
            return std::nullopt;
        }
    }
    if (parser.value(mode) == QLatin1String("tone")) {
        options.mode = BotAudio::Mode::Tone;
    } else if (parser.value(mode) != QLatin1String("echo")) {
        *error = QStringLiteral("--mode is echo or tone");
        return std::nullopt;
    }
    bool ok = false;
    options.toneFrequency = parser.value(frequency).toInt(&ok);
    // Both ends are allowed: 20 and 20000 pass, 19 does not. Text that is no whole number, such as
    // "440.5", clears ok.
    if (!ok || options.toneFrequency < 20 || options.toneFrequency > 20000) {
        *error = QStringLiteral("--frequency is a number of Hz from 20 to 20000");
        return std::nullopt;
    }
    // toUInt() refuses "-1", and the bound of 65535 makes the narrowing to quint16 below lossless.
    // 0 passes and keeps its meaning of any free port.
    const uint port = parser.value(control).toUInt(&ok);
    if (!ok || port > 65535) {
        *error = QStringLiteral("--control-port is a port number");
        return std::nullopt;
    }
    options.controlPort = quint16(port);
    if (parser.isSet(mediaAddress))
        options.mediaAddresses = parser.values(mediaAddress);
    return options;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merovox-bot"));
    // Keep this ahead of the audio, engine and agent objects: a thread started earlier would not
    // inherit the blocked signals, and a SIGTERM delivered to it would end the process at once.
    StopSignals stopSignals;

    QString error;
    const std::optional<Options> options = readOptions(app, &error);
    if (!options) {
        std::fprintf(stderr, "merovox-bot: %s\n", qPrintable(error));
        return 2;
    }

    // From here on the order of the declarations matters. Locals are destroyed in reverse, so the
    // control server goes before the bot it refers to, the bot before the agent and the engine,
    // and the media factory before its engine.
    BotAudio audio;
    if (!audio.create(options->mode, options->toneFrequency, &error)) {
        std::fprintf(stderr, "merovox-bot: %s\n", qPrintable(error));
        return 1;
    }
    merovox::media::MediaSettings mediaSettings;
    mediaSettings.localAddresses = options->mediaAddresses;
    // An echo canceller would remove exactly what an echo bot is for.
    mediaSettings.echoCancellation = false;
    merovox::media::MediaEngine engine(mediaSettings);
    engine.selectAudioOutput(audio.speaker());
    merovox::callmedia::EngineMediaFactory mediaFactory(engine);

    sipua::UserAgent agent;
    agent.setMediaFactory(&mediaFactory);
    Bot bot(agent, engine, audio.microphone());
    ControlServer control(bot);
    // Opened before the agent starts, so the port is already bound, and control.port() is the real
    // number, when the line below is printed.
    if (!control.listen(options->controlPort)) {
        std::fprintf(stderr, "merovox-bot: the control port cannot be opened\n");
        return 1;
    }

    // Registered can be reported more than once; this flag keeps the "listening" line to a single
    // printing.
    bool ready = false;
    QObject::connect(
        &agent, &sipua::UserAgent::registrationEvent, [&](const sipua::RegistrationEvent& event) {
            if (event.kind == sipua::RegistrationEvent::Registered && !ready) {
                ready = true;
                std::printf("listening on 127.0.0.1:%u\n", control.port());
                // stdout is block-buffered when it is a pipe, so without the flush a parent
                // process waiting for this line would not see it.
                std::fflush(stdout);
            } else if (event.kind == sipua::RegistrationEvent::RegistrationFailed) {
                std::fprintf(stderr, "merovox-bot: registration failed (%d)\n", event.statusCode);
                // 401 and 403 mean the PBX refused the credentials, so the bot gives up with 1.
                // Other failures are only printed and the event loop goes on.
                if (event.statusCode == 401 || event.statusCode == 403)
                    QCoreApplication::exit(1);
            }
        });
    QObject::connect(&agent, &sipua::UserAgent::agentError, [](const QString& message) {
        qCInfo(merovox::bot::lcBot, "agent: %s", qPrintable(message));
    });

    // Stopping ends the live calls and un-registers; the bot exits once the connection has closed.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, [&] {
        // Without a running agent there is no connection whose closing could be awaited.
        if (!agent.isRunning()) {
            QCoreApplication::exit(0);
            return;
        }
        // Connected only now, so that a connection lost during normal work does not end the bot,
        // and before stop(), so that the closing cannot be missed.
        QObject::connect(&agent, &sipua::UserAgent::transportEvent, [](const sipua::TransportEvent& event) {
            if (event.kind == sipua::TransportEvent::Disconnected)
                QCoreApplication::exit(0);
        });
        agent.stop();
        QTimer::singleShot(kStopTimeoutMs, [] { QCoreApplication::exit(0); });
    });

    // Started after the handlers are connected, so that no early event goes unseen. Settings the
    // agent refuses end with 2, the same code as bad options.
    if (!agent.start(options->sip)) {
        std::fprintf(stderr, "merovox-bot: the SIP settings cannot be used\n");
        return 2;
    }
    return app.exec();
}
