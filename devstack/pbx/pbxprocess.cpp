/*
 * Runs Kamailio as a child process for tests, on loopback ports chosen at the first start, and
 * administers it over JSON-RPC on HTTP. start() returns once the three TCP ports accept
 * connections, so the URLs can be used from then on. There are two ways down: stop() asks for an
 * orderly end, while kill() takes the whole process tree at once. The ports outlive both, so a PBX
 * started again is found at its old addresses. forceLogout() builds on rpc(), which needs a
 * running server.
 */
#include "pbxprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <csignal>
#include <sys/prctl.h>

namespace merovox::pbx {

namespace {

// The probe connection closes with the local socket. The wait is at most 200 ms, which keeps the
// polling in start() short.
bool accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return socket.waitForConnected(200);
}

} // namespace

PbxProcess::PbxProcess(QString databaseFile)
    : PbxProcess(std::move(databaseFile), Options()) {}

PbxProcess::PbxProcess(QString databaseFile, Options options)
    : m_databaseFile(std::move(databaseFile))
    , m_options(options) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("kamailio.log")), QIODevice::Append);
}

PbxProcess::~PbxProcess() {
    stop();
}

QString PbxProcess::startScript() {
    return QStringLiteral(MEROVOX_PBX_START_SCRIPT);
}

bool PbxProcess::start(QString* error) {
    // Clears up after any failed step: stop() ends a child that may already run, and the message
    // names the log to read.
    const auto fail = [this, error](const QString& why) {
        if (error)
            *error = why + QStringLiteral(" (log: %1/kamailio.log)").arg(m_dir.path());
        stop();
        return false;
    };
    // Skipped on a second start, which keeps the earlier ports so that clients can reconnect to
    // the same URLs.
    if (m_wsPort == 0) {
        // Hold all three at once so that they differ, then let Kamailio take them.
        QTcpServer servers[3];
        for (QTcpServer& server : servers)
            if (!server.listen(QHostAddress::LocalHost, 0))
                return fail(QStringLiteral("no free port"));
        m_wsPort = servers[0].serverPort();
        m_wssPort = servers[1].serverPort();
        m_rpcPort = servers[2].serverPort();
        // Declared outside the `if` so that it holds its port until the block ends; all the
        // probing sockets then close together, before Kamailio is launched.
        QUdpSocket udp;
        if (m_options.udp) {
            if (!udp.bind(QHostAddress::LocalHost, 0))
                return fail(QStringLiteral("no free UDP port"));
            m_udpPort = udp.localPort();
        }
    }
    // A test that crashes takes its servers with it instead of leaving them running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QStringList arguments{QStringLiteral("--db"),       m_databaseFile,
                          QStringLiteral("--ws-port"),  QString::number(m_wsPort),
                          QStringLiteral("--wss-port"), QString::number(m_wssPort),
                          QStringLiteral("--rpc-port"), QString::number(m_rpcPort),
                          QStringLiteral("--run-dir"),  m_dir.path()};
    // 0 stands for no UDP listener: the option is left out, and udpAddress() returns an empty
    // string.
    if (m_udpPort != 0)
        arguments << QStringLiteral("--udp-port") << QString::number(m_udpPort);
    if (m_options.relayControlPort != 0)
        arguments << QStringLiteral("--relay-port") << QString::number(m_options.relayControlPort);
    if (!m_options.hostAddress.isEmpty())
        arguments << QStringLiteral("--host-address") << m_options.hostAddress;
    m_process.start(startScript(), arguments);
    if (!m_process.waitForStarted(5000))
        return fail(QStringLiteral("cannot start %1").arg(startScript()));
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return fail(QStringLiteral("Kamailio exited with %1").arg(m_process.exitCode()));
        // All three must accept in the same round, since an open WebSocket port does not mean that
        // RPC answers yet. The UDP port is not probed.
        if (accepts(m_wsPort) && accepts(m_wssPort) && accepts(m_rpcPort))
            return true;
        QThread::msleep(50);
    }
    return fail(QStringLiteral("Kamailio did not open its ports"));
}

namespace {

// The processes below `root`, found through /proc.
QList<pid_t> descendantsOf(pid_t root) {
    // One pass over /proc maps each parent to its children; the walk below then follows the map
    // from `root`, which is itself left out of the result.
    QMultiHash<pid_t, pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Skips entries such as "self" that are no process number, and processes that ended after
        // the folder was listed.
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces and parentheses, so read after the last ')'.
        const QByteArray line = stat.readAll();
        // For "42 (a b) S 7 ..." the text after ") " is "S 7 ...", so fields[1] is 7, the parent's
        // number.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(pid_t(fields[1].toInt()), pid);
    }
    QList<pid_t> found;
    QList<pid_t> pending{root};
    while (!pending.isEmpty()) {
        // Every child found is also queued, so grandchildren and deeper levels are reached too.
        for (const pid_t child : children.values(pending.takeLast())) {
            found.append(child);
            pending.append(child);
        }
    }
    return found;
}

} // namespace

// Simulates a crash: SIGKILL cannot be caught, so nothing in the tree gets to close connections or
// save state.
void PbxProcess::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    const pid_t root = pid_t(m_process.processId());
    // Collected before the first signal: once the root is dead its children get another parent,
    // and the walk from `root` would no longer find them.
    const QList<pid_t> descendants = descendantsOf(root);
    ::kill(root, SIGKILL);
    for (const pid_t pid : descendants)
        ::kill(pid, SIGKILL);
    // Reaps the child, so that the state becomes NotRunning and start() can be called again.
    m_process.waitForFinished(5000);
}

void PbxProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Gives the orderly end ten seconds, then kills the direct child and waits briefly to reap it.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QUrl PbxProcess::wsUrl() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_wsPort));
}

QUrl PbxProcess::wssUrl() const {
    return QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(m_wssPort));
}

QString PbxProcess::udpAddress() const {
    return m_udpPort == 0 ? QString() : QStringLiteral("127.0.0.1:%1").arg(m_udpPort);
}

QUrl PbxProcess::rpcUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/RPC").arg(m_rpcPort));
}

QString PbxProcess::caFile() const {
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

// Looks up the user's contacts, sends each a NOTIFY that ends its subscription with "deactivated",
// then removes the registrations. False when the user has none or when a call gives no result.
bool PbxProcess::forceLogout(const QString& user, const QString& domain) {
    const QString aor = QStringLiteral("sip:%1@%2").arg(user, domain);
    // Locations are kept by user name only (one domain per PBX).
    const QJsonArray contacts = rpc(QStringLiteral("ul.lookup"), {QStringLiteral("location"), user})
                                    .toObject()
                                    .value(QLatin1String("Contacts"))
                                    .toArray();
    // A failed lookup ends here too, because an undefined result converts to an empty object and
    // then to an empty array.
    if (contacts.isEmpty())
        return false;
    for (const QJsonValue& entry : contacts) {
        const QJsonObject contact = entry[QLatin1String("Contact")].toObject();
        const QString address = contact.value(QLatin1String("Address")).toString();
        // A WebSocket contact is reached through the connection it registered on.
        const QString received = contact.value(QLatin1String("Received")).toString();
        const QString socket = contact.value(QLatin1String("Socket")).toString();
        const QString headers = QStringLiteral("From: <sip:pbx@%1>\r\nTo: <%2>\r\nEvent: check-sync\r\n"
                                               "Subscription-State: terminated;reason=deactivated\r\n"
                                               "Content-Type: text/plain\r\n")
                                    .arg(domain, aor);
        // The parameters go by position, so "." holds the place of a missing received address or
        // socket and keeps the headers and body in theirs.
        const QJsonValue sent =
            rpc(QStringLiteral("tm.t_uac_start"),
                {QStringLiteral("NOTIFY"), address, received.isEmpty() ? QStringLiteral(".") : received,
                 socket.isEmpty() ? QStringLiteral(".") : socket, headers, QStringLiteral("check-sync")});
        if (sent.isUndefined())
            return false;
    }
    // Reached only when every NOTIFY was accepted for sending; a failure before this leaves the
    // registrations in place.
    return !rpc(QStringLiteral("ul.rm"), {QStringLiteral("location"), user}).isUndefined();
}

// Makes an asynchronous request look synchronous by running a nested event loop until the reply
// has finished. Other timers and signals of this thread are served meanwhile, so callers must
// expect their handlers to run during the call.
QJsonValue PbxProcess::rpc(const QString& method, const QJsonArray& params) {
    QNetworkAccessManager network;
    QNetworkRequest request(rpcUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject call{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                           {QStringLiteral("method"), method},
                           {QStringLiteral("params"), params},
                           {QStringLiteral("id"), 1}};
    QNetworkReply* reply = network.post(request, QJsonDocument(call).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    // A network error, an unreadable body and a JSON-RPC error all lack "result" and so come back
    // as Undefined, which is what forceLogout() tests for.
    return answer.value(QStringLiteral("result"));
}

} // namespace merovox::pbx
