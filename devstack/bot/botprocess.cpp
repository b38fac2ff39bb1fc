/*
 * Starts the bot as a child process and drives it over a local TCP connection. start() reads the
 * control port from the child's standard output and connects to it; from then on readControl()
 * sorts incoming lines into answers for command() and events for waitForEvent(). The waits run the
 * Qt event loop in the calling thread, so other objects' handlers can run during a call. stop()
 * ends the child and may be called repeatedly.
 */
#include "botprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <csignal>
#include <sys/prctl.h>

namespace merovox::bot {

namespace {

// Runs the event loop until `done` holds or the time is up.
template <typename Done> bool waitFor(Done done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0. A timeout of -1 waits without limit.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

BotProcess::BotProcess(Options options)
    : m_options(std::move(options)) {
    // Errors and logs go straight to this process's stderr; stdout stays readable here, because
    // start() looks for the ready line there.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_control, &QTcpSocket::readyRead, [this] { readControl(); });
}

BotProcess::~BotProcess() {
    stop();
}

QString BotProcess::executable() {
    return QStringLiteral(MEROVOX_BOT_EXECUTABLE);
}

bool BotProcess::start(QString* error, int timeoutMs) {
    QStringList arguments{QStringLiteral("--url"),       m_options.url,
                          QStringLiteral("--user"),      m_options.user,
                          QStringLiteral("--realm"),     m_options.realm,
                          QStringLiteral("--mode"),      m_options.mode,
                          QStringLiteral("--frequency"), QString::number(m_options.toneFrequency)};
    if (!m_options.displayName.isEmpty())
        arguments << QStringLiteral("--display-name") << m_options.displayName;
    if (!m_options.caFile.isEmpty())
        arguments << QStringLiteral("--ca-file") << m_options.caFile;
    for (const QString& address : m_options.mediaAddresses)
        arguments << QStringLiteral("--media-address") << address;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MEROVOX_BOT_PASSWORD"), m_options.password);
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") + QStringLiteral(MEROVOX_BOT_LSAN_SUPPRESSIONS));
    m_process.setProcessEnvironment(environment);
    // A test that crashes takes its servers with it instead of leaving them running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Linux ties the death signal set above to the thread that starts the child, so that thread
    // has to live as long as the bot is needed.
    m_process.start(executable(), arguments);

    QByteArray ready;
    const bool started = waitFor(
        [&] {
            if (m_process.canReadLine())
                ready = m_process.readLine().trimmed();
            // A child that exits early ends the wait as well, instead of using up the timeout; the
            // port parsed below then decides.
            return ready.startsWith("listening on ") || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    const qsizetype colon = ready.lastIndexOf(':');
    m_port = started && colon > 0 ? quint16(ready.mid(colon + 1).toUInt()) : 0;
    if (m_port == 0) {
        if (error)
            *error = QStringLiteral("merovox-bot %1 did not get ready").arg(m_options.user);
        stop();
        return false;
    }
    m_control.connectToHost(QHostAddress::LocalHost, m_port);
    // This wait gets the full timeout again, so with the default of 15000 ms the two waits
    // together can take 30 s.
    if (!waitFor([&] { return m_control.state() == QAbstractSocket::ConnectedState; }, timeoutMs)) {
        if (error)
            *error = QStringLiteral("the bot's control port does not answer");
        return false;
    }
    return true;
}

int BotProcess::stop(int timeoutMs) {
    m_control.abort();
    // Also the path for a second stop(), as when the destructor follows a failed start(). A child
    // that crashed yields -1, not its exit code.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void BotProcess::readControl() {
    while (m_control.canReadLine()) {
        const QByteArray line = m_control.readLine().trimmed();
        if (line.startsWith("event "))
            m_events.append(line.mid(6));
        else
            m_answers.append(line);
    }
}

QByteArray BotProcess::command(const QByteArray& line, int timeoutMs) {
    // Drops answers left from earlier commands, so that takeFirst() does not return one of them.
    // Events stay untouched.
    m_answers.clear();
    m_control.write(line + '\n');
    if (!waitFor([&] { return !m_answers.isEmpty(); }, timeoutMs))
        return {};
    return m_answers.takeFirst();
}

bool BotProcess::waitForEvent(const QByteArray& prefix, int timeoutMs) {
    return waitFor(
        [&] {
            // Searches everything collected since the last clearEvents(), and a match stays in the
            // list. To wait for a second "confirmed", clear the events before causing it.
            return std::any_of(m_events.cbegin(), m_events.cend(),
                               [&](const QByteArray& event) { return event.startsWith(prefix); });
        },
        timeoutMs);
}

} // namespace merovox::bot
