/*
 * Runs baresip as a child process on ports probed beforehand, polls its log until the registrar's
 * 200 OK shows, and only then opens the one control socket. What arrives there goes through
 * readControl(), which cuts it into messages, stores events with their time and counts answers.
 * command() waits for that count to rise, so it depends on the readyRead connection that a
 * successful start() makes. Failed starts pass through stop(), which leaves no child running
 * behind an error.
 */
#include "deskphoneprocess.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>
#include <csignal>
#include <sys/prctl.h>

namespace merovox::deskphone {

namespace {

// Takes the complete netstrings ("<length>:<message>,") off the front of `bytes`, as ctrl_tcp frames its
// JSON messages.
QList<QJsonObject> takeMessages(QByteArray& bytes) {
    QList<QJsonObject> messages;
    // Works on whole frames and leaves a partial one in `bytes` for the next read. For "2:{}," the
    // colon is at 1 and the length is 2, so the frame needs 1 + 1 + 2 + 1 = 5 bytes, and 5 are
    // removed.
    for (qsizetype colon = bytes.indexOf(':'); colon > 0; colon = bytes.indexOf(':')) {
        const qsizetype length = bytes.left(colon).toLongLong();
        if (bytes.size() < colon + 1 + length + 1)
            break;
        // Text that is not a JSON object becomes an empty one, which readControl() passes over as
        // neither event nor response.
        messages.append(QJsonDocument::fromJson(bytes.mid(colon + 1, length)).object());
        bytes.remove(0, colon + 1 + length + 1);
    }
    return messages;
}

// A SIP port for baresip: it listens on UDP and TCP there and takes the next port up for TLS.
int freeSipPort() {
    // Port N must be free on TCP and UDP and N + 1 on TCP, so the three sockets are held together:
    // for 40000 that means 40001 as well. They close on return, which frees the ports for baresip.
    // 65535 is skipped because it has no next port; 0 means that 20 tries failed.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = tcp.serverPort();
        QUdpSocket udp;
        QTcpServer tls;
        if (port < 65535 && udp.bind(QHostAddress::LocalHost, port) &&
            tls.listen(QHostAddress::LocalHost, port + 1))
            return port;
    }
    return 0;
}

} // namespace

DeskPhoneProcess::DeskPhoneProcess(Options options)
    : m_options(std::move(options)) {
    // baresip's standard error has to land in the same file, as start() searches that log for the
    // registration.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(logFile(), QIODevice::Append);
}

DeskPhoneProcess::~DeskPhoneProcess() {
    stop();
}

QString DeskPhoneProcess::startScript() {
    return QStringLiteral(MEROVOX_DESK_PHONE_START_SCRIPT);
}

QString DeskPhoneProcess::logFile() const {
    return m_dir.filePath(QStringLiteral("baresip.log"));
}

QByteArray DeskPhoneProcess::log() const {
    QFile file(logFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool DeskPhoneProcess::start(QString* error) {
    // Ends a failed start: the reason goes to the caller if a string was given, and stop() clears
    // up whatever already runs.
    const auto fail = [this, error](const QString& why) {
        if (error)
            *error = why + QStringLiteral(" (log: %1)").arg(logFile());
        stop();
        return false;
    };
    // Ports are chosen on the first start and kept, so a later start() uses the same ones. The
    // probing server closes at the end of this block, before baresip needs its port.
    if (m_sipPort == 0) {
        QTcpServer control;
        m_sipPort = freeSipPort();
        if (m_sipPort == 0 || !control.listen(QHostAddress::LocalHost, 0))
            return fail(QStringLiteral("no free port"));
        m_controlPort = control.serverPort();
    }
    // Runs in the child between fork and exec, and the setting survives the exec: the kernel sends
    // the child SIGTERM when the thread that started it ends, even by a crash.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(startScript(),
                    {QStringLiteral("--user"), m_options.user, QStringLiteral("--password"), m_options.password,
                     QStringLiteral("--display-name"), m_options.displayName, QStringLiteral("--pbx"),
                     m_options.pbxAddress, QStringLiteral("--realm"), m_options.realm,
                     QStringLiteral("--sip-port"), QString::number(m_sipPort), QStringLiteral("--control-port"),
                     QString::number(m_controlPort), QStringLiteral("--tone"),
                     QString::number(m_options.toneFrequency), QStringLiteral("--codecs"), m_options.codecs,
                     QStringLiteral("--sink"), m_options.sink, QStringLiteral("--run-dir"), m_dir.path()});
    if (!m_process.waitForStarted(5000))
        return fail(QStringLiteral("cannot start %1").arg(startScript()));
    // baresip logs the registrar's answer: "903@realm: {0/UDP/v4} 200 OK (Merovox PBX) [1 binding]".
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return fail(QStringLiteral("baresip exited with %1").arg(m_process.exitCode()));
        if (log().contains(" 200 OK ")) {
            m_control.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_controlPort));
            if (!m_control.waitForConnected(5000))
                return fail(QStringLiteral("no control socket"));
            // The connection needs no context object, because m_control is a member and takes it
            // along when this object is destroyed.
            QObject::connect(&m_control, &QTcpSocket::readyRead, [this] { readControl(); });
            return true;
        }
        QThread::msleep(50);
    }
    return fail(QStringLiteral("the desk phone did not register"));
}

void DeskPhoneProcess::stop() {
    // Comes before the early return, so that the socket is also dropped when the phone has already
    // exited by itself.
    m_control.abort();
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // SIGTERM gets ten seconds to work; after that the process is killed and reaped.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

void DeskPhoneProcess::readControl() {
    // Taken once per read, so events that arrive in one batch carry the same time.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    m_received += m_control.readAll();
    for (const QJsonObject& message : takeMessages(m_received)) {
        if (message.value(QLatin1String("event")).toBool()) {
            m_events.append({now, message.value(QLatin1String("type")).toString()});
        } else if (message.value(QLatin1String("response")).toBool()) {
            m_lastAnswer = message.value(QLatin1String("ok")).toBool();
            ++m_answers;
        }
    }
}

// False covers three cases: no connection, no answer within ten seconds, and an answer whose "ok"
// is not true.
bool DeskPhoneProcess::command(const QString& name, const QString& params) {
    if (m_control.state() != QAbstractSocket::ConnectedState)
        return false;
    const QByteArray message =
        QJsonDocument(QJsonObject{{QStringLiteral("command"), name},
                                  {QStringLiteral("params"), params},
                                  {QStringLiteral("token"), QStringLiteral("test")}})
            .toJson(QJsonDocument::Compact);
    // Noted before the write, so that the answer to this command is what raises the count above
    // it.
    const int answered = m_answers;
    m_control.write(QByteArray::number(message.size()) + ':' + message + ',');
    // Commands are answered in order, events may come in between (readyRead reads them as they come).
    const QDeadlineTimer deadline(10000);
    // waitForReadyRead() emits readyRead, which runs readControl() and so updates m_answers inside
    // this loop. An event alone leaves the count as it was, and the wait continues for the time
    // left.
    while (m_answers == answered && !deadline.hasExpired())
        m_control.waitForReadyRead(int(deadline.remainingTime()));
    return m_answers > answered && m_lastAnswer;
}

QString DeskPhoneProcess::lastRecording() const {
    // sndfile names its files "dump-<time>-<peer>-dec.wav" for what was heard.
    const QDir recordings(m_dir.filePath(QStringLiteral("recordings")));
    // QDir::Time sorts the newest first, so first() is the latest recording. A folder that does
    // not exist gives an empty list.
    const QStringList heard =
        recordings.entryList({QStringLiteral("*-dec.wav")}, QDir::Files, QDir::Time);
    return heard.isEmpty() ? QString() : recordings.filePath(heard.first());
}

} // namespace merovox::deskphone
