#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace merovox::accountservice {

// Starts merovox-account-service for a test or a tool: a fresh database in a private folder, a free port,
// and helpers for its loopback admin endpoint. The service stops when this object is destroyed.
class AccountServiceProcess {
public:
    struct Options {
        QString sipPrimary = QStringLiteral("ws://127.0.0.1:1/primary");
        QString sipFailover = QStringLiteral("ws://127.0.0.1:1/failover");
        QString tlsCert;
        QString tlsKey;
        QString caFile;       // trusted by the admin helpers when the service runs behind TLS
        QString databaseFile; // empty: a fresh file in a private folder
        QStringList extraArguments;
        QByteArray pushToken;
        // The service's /__admin/ routes, which tests use (the demo stack runs without them).
        bool testControls = true;
    };

    AccountServiceProcess();
    explicit AccountServiceProcess(Options options);
    ~AccountServiceProcess();

    bool start(QString* error = nullptr);
    void stop();

    QUrl origin() const { return m_origin; }
    QString databaseFile() const { return m_databaseFile; }
    static QString demoPassword() { return QStringLiteral("merovox-demo"); }
    static QString executable();

    // Admin endpoint: inject faults into the next answers, read or forget what the service received,
    // and expire every access token.
    bool addFault(const QJsonObject& fault);
    void clearFaults();
    QJsonArray requests();
    void clearRequests();
    void expireSessions();

private:
    QByteArray admin(const QByteArray& method, const QString& path, const QByteArray& body = {});

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_databaseFile;
    QUrl m_origin;
};

} // namespace merovox::accountservice
