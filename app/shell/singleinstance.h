#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace merovox {

// One running instance per user. The first start listens on a local socket that only this user can reach;
// a later start hands its launch arguments to it (a JSON array of texts) and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket "custom_identifier" in the user's runtime folder.
    static QString defaultServerPath();

    explicit SingleInstance(QString serverPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `arguments` to the running instance and answers true, or, when none answers, becomes the
    // running instance (a socket left behind by a crash is replaced) and answers false. Two starts at the
    // same moment are serialised by a lock file beside the socket. When the socket cannot be made the
    // program runs on without it.
    bool handOverToRunningInstance(const QStringList& arguments);

    bool isListening() const;

signals:
    // The arguments of a later start. Messages that are not a JSON array, or too long, are dropped.
    void argumentsReceived(const QStringList& arguments);

private:
    void listen();
    void accept();
    void deliver(QLocalSocket* socket);
    static void drop(QLocalSocket* socket);

    QString m_serverPath;
    QLocalServer* m_server = nullptr;
};

} // namespace merovox
