#include "singleinstance.h"

#include "core/logcategories.h"
#include "core/owneronly.h"
#include "launchmessage.h"
#include "privatefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace merovox {

namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 1000;
// The lock is held while the first start makes its application object, which on a busy machine can take
// seconds.
constexpr int kLockTimeoutMs = 10000;
// A later start writes its message and closes at once; a connection that lingers is cut.
constexpr int kMessageTimeoutMs = 5000;

// Only this user may connect: Qt makes the socket owner-only before it appears under its name, and the
// socket then gets the mode of every other file the program keeps about its user.
bool listenForThisUserOnly(QLocalServer& server, const QString& path) {
    server.setSocketOptions(QLocalServer::UserAccessOption);
    return server.listen(path) && OwnerOnly::tighten(path);
}

} // namespace

QString SingleInstance::defaultServerPath() {
    const QString name = QStringLiteral("custom_identifier");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime folder that is set but missing is made, as every other folder of the program's.
    if (QDir::isAbsolutePath(runtime) &&
        (!QFileInfo::exists(runtime) || privateFolderProblem(runtime).isEmpty()))
        return QDir(runtime).filePath(name);
    const QString own =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath("Merovox/run");
    const QString problem = runtime.isEmpty() ? QStringLiteral("is not set") : privateFolderProblem(runtime);
    qCInfo(lcShell).noquote() << "Single instance: the runtime folder" << problem << "- the socket goes to"
                              << own;
    return QDir(own).filePath(name);
}

SingleInstance::SingleInstance(QString serverPath, QObject* parent)
    : QObject(parent)
    , m_serverPath(std::move(serverPath)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningInstance(const QStringList& arguments) {
    if (!keepToPrivateFolder())
        return false;
    const QString lockPath = m_serverPath + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(lockPath);
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(kLockTimeoutMs))
        qCWarning(lcShell) << "Single instance: no lock on" << m_lock->error() << "- going on without it";
    else
        OwnerOnly::tighten(lockPath);

    QLocalSocket socket;
    socket.connectToServer(m_serverPath, QIODevice::WriteOnly);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        socket.write(launchmessage::encode(arguments));
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kWriteTimeoutMs);
        m_lock.reset();
        return true;
    }
    return false;
}

bool SingleInstance::keepToPrivateFolder() {
    if (m_serverPath.isEmpty())
        return false;
    const QString problem = folderProblem();
    if (problem.isEmpty())
        return true;
    // Another user who could reach the socket's folder could listen under its name and receive what a
    // later start hands over.
    qCWarning(lcShell).noquote() << "Single instance:" << problem
                                 << "- no hand-over to a running instance and none from later starts";
    m_serverPath.clear();
    return false;
}

QString SingleInstance::folderProblem() const {
    // QLocalServer puts a bare name into the shared temporary folder.
    if (!QDir::isAbsolutePath(m_serverPath))
        return QStringLiteral("the socket %1 is not an absolute path").arg(m_serverPath);
    const QString folder = QFileInfo(m_serverPath).path();
    QString error;
    if (!QFileInfo::exists(folder) && !OwnerOnly::makeFolder(folder, &error))
        return error;
    return privateFolderProblem(folder);
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

void SingleInstance::listen() {
    if (!keepToPrivateFolder()) {
        m_lock.reset();
        return;
    }
    m_server = new QLocalServer(this);
    // Nobody answered: whatever is left under the name is a crashed instance's socket.
    QLocalServer::removeServer(m_serverPath);
    if (!listenForThisUserOnly(*m_server, m_serverPath))
        qCWarning(lcShell) << "Single instance: cannot listen on" << m_serverPath << "-"
                           << m_server->errorString();
    else
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    m_lock.reset();
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { deliver(socket); });
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            if (socket->bytesAvailable() > launchmessage::kMaxSize)
                drop(socket);
        });
        QTimer::singleShot(kMessageTimeoutMs, socket, [socket] { drop(socket); });
    }
}

void SingleInstance::deliver(QLocalSocket* socket) {
    const QByteArray message = socket->readAll();
    socket->deleteLater();
    if (const auto arguments = launchmessage::decode(message))
        emit argumentsReceived(*arguments);
    else
        qCDebug(lcShell) << "Single instance: dropped a message that is not a JSON array of launch arguments";
}

void SingleInstance::drop(QLocalSocket* socket) {
    qCDebug(lcShell) << "Single instance: cut a connection that sent too much or did not close";
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

} // namespace merovox
