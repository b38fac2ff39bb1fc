#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLockFile;
class QLocalSocket;

namespace merovox {

// One running instance per user. The first start listens on a local socket that only this user can reach;
// a later start hands its launch arguments to it (a JSON array of texts) and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket "custom_identifier" in the user's runtime folder, or in a folder of the program's in the
    // user's cache folder when the runtime folder is not set or not private to the user.
    static QString defaultServerPath();

    explicit SingleInstance(QString serverPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `arguments` to the running instance and answers true, or answers false when none answers; this
    // process then becomes the running instance through listen(). Needs no application object, so that a
    // later start ends before it loads a window system. Two starts at the same moment are serialised by a
    // lock file beside the socket, held from here until listen(). A socket whose folder is not private to
    // this user (a folder of its own with mode 0700; a missing one is made so) is not used at all: the
    // program then runs without hand-overs, which one log line says.
    bool handOverToRunningInstance(const QStringList& arguments);

    // Becomes the running instance (a socket left behind by a crash is replaced) and releases the lock.
    // When the socket cannot be made the program runs on without it.
    void listen();

    bool isListening() const;

signals:
    // The arguments of a later start. Messages that are not a JSON array, or too long, are dropped.
    void argumentsReceived(const QStringList& arguments);

private:
    bool keepToPrivateFolder();
    QString folderProblem() const;
    void accept();
    void deliver(QLocalSocket* socket);
    static void drop(QLocalSocket* socket);

    QString m_serverPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace merovox
