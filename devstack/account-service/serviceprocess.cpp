/*
 * Runs the account service as a child process and talks to it over HTTP. start() builds the
 * command line and environment, launches the executable and reads its standard output until the
 * line with the address appears; that address becomes the origin for all admin requests. The admin
 * helpers therefore need a successful start() first, and a service started with testControls.
 * stop() ends the child and is also called by the destructor.
 */
#include "serviceprocess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <csignal>
#include <sys/prctl.h>

namespace merovox::accountservice {

AccountServiceProcess::AccountServiceProcess()
    : AccountServiceProcess(Options{}) {}

AccountServiceProcess::AccountServiceProcess(Options options)
    : m_options(std::move(options)) {}

// Runs before the members are destroyed, so the service has been stopped by the time the temporary
// folder and its database are deleted.
AccountServiceProcess::~AccountServiceProcess() {
    stop();
}

QString AccountServiceProcess::executable() {
    return QStringLiteral(MEROVOX_ACCOUNT_SERVICE_EXECUTABLE);
}

// Returns true once the service has reported its address. Otherwise it returns false and puts the
// reason in error, which may be null.
bool AccountServiceProcess::start(QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    m_databaseFile = m_options.databaseFile;
    if (m_databaseFile.isEmpty()) {
        // The folder lives as long as m_dir. A second start() without a configured file replaces
        // it, which deletes the earlier folder and gives the service a new database.
        m_dir = std::make_unique<QTemporaryDir>();
        m_databaseFile = m_dir->filePath(QStringLiteral("accounts.sqlite"));
    }
    QStringList arguments{QStringLiteral("--db"),          m_databaseFile,
                          QStringLiteral("--port"),        QStringLiteral("0"),
                          QStringLiteral("--sip-primary"), m_options.sipPrimary};
    if (m_options.testControls)
        arguments << QStringLiteral("--test-controls");
    if (!m_options.sipFailover.isEmpty())
        arguments << QStringLiteral("--sip-failover") << m_options.sipFailover;
    if (!m_options.tlsCert.isEmpty())
        arguments << QStringLiteral("--tls-cert") << m_options.tlsCert << QStringLiteral("--tls-key")
                  << m_options.tlsKey;
    // These come last on purpose of precedence: the service's parser uses the last value of a
    // repeated option, so an extra --port 8080 wins over the 0 above.
    arguments << m_options.extraArguments;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Drops a token inherited from the caller's environment, so the service sees one just when the
    // options set it.
    environment.remove(QStringLiteral("MEROVOX_PUSH_TOKEN"));
    if (!m_options.pushToken.isEmpty())
        environment.insert(QStringLiteral("MEROVOX_PUSH_TOKEN"), QString::fromUtf8(m_options.pushToken));
    m_process.setProcessEnvironment(environment);
    // Errors of the service go straight to the caller's stderr, while its stdout stays readable
    // here for the address line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes takes its servers with it instead of leaving them running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(executable(), arguments);
    if (!m_process.waitForStarted(5000))
        return fail(QStringLiteral("cannot start %1").arg(executable()));

    static const QRegularExpression listening(
        QStringLiteral("^listening on (https?://127\\.0\\.0\\.1:\\d+)$"));
    const QDeadlineTimer deadline(15000);
    // Each round first reads every complete line, then checks whether the process has ended, then
    // waits for more. The demo members are printed before the address, so lines that do not match
    // are expected and skipped.
    while (!deadline.hasExpired()) {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (const QRegularExpressionMatch match = listening.match(line); match.hasMatch()) {
                m_origin = QUrl(match.captured(1));
                return true;
            }
        }
        if (m_process.state() != QProcess::Running)
            return fail(QStringLiteral("the account service exited with %1").arg(m_process.exitCode()));
        // The lower bound of 1 ms keeps the argument positive even if the deadline passes after
        // the loop condition was checked; QProcess takes -1 as no time limit.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // Here the process is still running but silent, so it is stopped before the failure is
    // reported.
    stop();
    return fail(QStringLiteral("the account service did not report its port"));
}

// terminate() sends SIGTERM, which the service takes as its request for an orderly stop. If it has
// not ended after 5 seconds it is killed, so a call can block for about 7 seconds. Does nothing
// when no process runs.
void AccountServiceProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

// Turns an asynchronous request into a blocking one with a local event loop, so other events of
// the calling thread are handled while it waits. Errors are not reported apart from the body: a
// failed connection gives an empty array of bytes.
QByteArray AccountServiceProcess::admin(const QByteArray& method, const QString& path,
                                        const QByteArray& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(m_origin.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Adds the certificates to the default ones, so that a service with a locally made certificate
    // is accepted.
    if (!m_options.caFile.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(m_options.caFile));
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

// An empty or unreadable answer parses to an empty object, so it gives false.
bool AccountServiceProcess::addFault(const QJsonObject& fault) {
    const QJsonObject answer = QJsonDocument::fromJson(admin("POST", QStringLiteral("/__admin/faults"),
                                                             QJsonDocument(fault).toJson()))
                                   .object();
    return answer.value(QLatin1String("success")).toBool();
}

void AccountServiceProcess::clearFaults() {
    admin("DELETE", QStringLiteral("/__admin/faults"));
}

// Gives an empty array both when nothing was recorded and when the answer could not be read.
QJsonArray AccountServiceProcess::requests() {
    return QJsonDocument::fromJson(admin("GET", QStringLiteral("/__admin/requests")))
        .object()
        .value(QLatin1String("data"))
        .toArray();
}

void AccountServiceProcess::clearRequests() {
    admin("DELETE", QStringLiteral("/__admin/requests"));
}

void AccountServiceProcess::expireSessions() {
    admin("POST", QStringLiteral("/__admin/expire-sessions"));
}

} // namespace merovox::accountservice
