#include "singleinstance.h"

#include "launchmessage.h"
#include "core/owneronly.h"

#include <QDebug>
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
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("custom_identifier"));
}

SingleInstance::SingleInstance(QString serverPath, QObject* parent)
    : QObject(parent)
    , m_serverPath(std::move(serverPath)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningInstance(const QStringList& arguments) {
    const QString folder = QFileInfo(m_serverPath).path();
    QString error;
    if (!QFileInfo::exists(folder) && !OwnerOnly::makeFolder(folder, &error))
        qWarning() << "Single instance:" << error;
    const QString lockPath = m_serverPath + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(lockPath);
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(kLockTimeoutMs))
        qWarning() << "Single instance: no lock on" << m_lock->error() << "- going on without it";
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

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

void SingleInstance::listen() {
    m_server = new QLocalServer(this);
    // Nobody answered: whatever is left under the name is a crashed instance's socket.
    QLocalServer::removeServer(m_serverPath);
    if (!listenForThisUserOnly(*m_server, m_serverPath))
        qWarning() << "Single instance: cannot listen on" << m_serverPath << "-" << m_server->errorString();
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
        qDebug() << "Single instance: dropped a message that is not a JSON array of launch arguments";
}

void SingleInstance::drop(QLocalSocket* socket) {
    qDebug() << "Single instance: cut a connection that sent too much or did not close";
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

} // namespace merovox
