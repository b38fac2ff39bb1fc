/*
 * Builds the bot's PulseAudio devices by running pactl, and records the index of each loaded
 * module in m_modules. create() loads them in order of dependency: the sinks, then the tone
 * generator if wanted, then the microphone source on the sink's monitor, and last it starts the
 * parec reader. When a step fails, what was loaded so far stays until the destructor unloads it.
 */
#include "botaudio.h"

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

namespace merovox::bot {

namespace {

// Short enough for a call's 20 ms reads; longer blocks would delay the microphone by their length.
constexpr int ReaderLatencyMs = 20;

// Blocks for up to 5 s. The result is pactl's output on success and its error output otherwise, so
// the caller can put it into a message either way.
QString pactl(const QStringList& arguments, bool* ok) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    *ok = process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    return QString::fromUtf8(*ok ? process.readAllStandardOutput() : process.readAllStandardError())
        .trimmed();
}

} // namespace

BotAudio::~BotAudio() {
    // The reader goes first because it records from the monitor of a sink that is about to be
    // unloaded.
    m_reader.kill();
    m_reader.waitForFinished(1000);
    // Newest first, so the microphone source goes before the sink it is built on. A failed unload
    // is passed over, and the remaining modules still get their turn.
    for (auto module = m_modules.crbegin(); module != m_modules.crend(); ++module) {
        bool ok = false;
        pactl({QStringLiteral("unload-module"), QString::number(*module)}, &ok);
    }
}

bool BotAudio::create(Mode mode, int toneFrequency, QString* error) {
    // The process id keeps the names of several bots apart: process 4711 gets
    // merovox_bot_4711_sink and merovox_bot_4711_mic.
    const QString base = QStringLiteral("merovox_bot_%1").arg(QCoreApplication::applicationPid());
    const QString sink = base + QStringLiteral("_sink");
    m_microphone = base + QStringLiteral("_mic");
    m_speaker = mode == Mode::Echo ? sink : base + QStringLiteral("_speaker");
    // In echo mode both names are the same and one sink is loaded; in tone mode the speaker is a
    // second sink, so the far end's voice does not mix with the tone.
    if (!loadNullSink(sink, error) || (m_speaker != sink && !loadNullSink(m_speaker, error)))
        return false;
    if (mode == Mode::Tone && !load({QStringLiteral("module-sine"), QStringLiteral("sink=") + sink,
                                     QStringLiteral("frequency=%1").arg(toneFrequency)},
                                    error)) {
        return false;
    }
    return load({QStringLiteral("module-remap-source"),
                 QStringLiteral("master=") + sink + QStringLiteral(".monitor"),
                 QStringLiteral("source_name=") + m_microphone,
                 QStringLiteral("source_properties=device.description=") + m_microphone},
                error) &&
           keepRenderingInShortBlocks(sink, error);
}

bool BotAudio::keepRenderingInShortBlocks(const QString& sink, QString* error) {
    // Only the reader's demand for low latency matters, so the audio it records is thrown away.
    m_reader.setStandardOutputFile(QProcess::nullDevice());
    m_reader.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child before parec starts: the kernel then sends it SIGTERM when its parent
    // dies, even if the destructor never ran.
    m_reader.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_reader.start(QStringLiteral("parec"),
                   {QStringLiteral("--raw"), QStringLiteral("--latency-msec=%1").arg(ReaderLatencyMs),
                    QStringLiteral("--device=") + sink + QStringLiteral(".monitor")});
    if (!m_reader.waitForStarted(5000)) {
        *error = QStringLiteral("parec cannot be started: ") + m_reader.errorString();
        return false;
    }
    return true;
}

bool BotAudio::loadNullSink(const QString& name, QString* error) {
    return load({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                 QStringLiteral("sink_properties=device.description=") + name},
                error);
}

bool BotAudio::load(const QStringList& arguments, QString* error) {
    bool ok = false;
    // On success pactl load-module prints the index of the new module, which unload-module needs
    // later.
    const QString answer = pactl(QStringList{QStringLiteral("load-module")} + arguments, &ok);
    bool isNumber = false;
    const int module = answer.toInt(&isNumber);
    if (!ok || !isNumber) {
        *error = QStringLiteral("PulseAudio refused %1: %2").arg(arguments.first(), answer);
        return false;
    }
    m_modules.append(module);
    return true;
}

} // namespace merovox::bot
