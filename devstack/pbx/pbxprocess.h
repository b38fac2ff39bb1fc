#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace merovox::pbx {

// Runs the local PBX (./start) for a test or a tool: free loopback ports chosen on the first start and kept
// across restarts, a private run folder with the test CA, and a JSON-RPC helper. Stopped when destroyed.
class PbxProcess {
public:
    struct Options {
        // A plain-SIP listener on UDP, for desk phones.
        bool udp = false;
        // The control port of a media relay on loopback for calls between WebSocket and plain-SIP members.
        int relayControlPort = 0;
        // An address of this computer besides loopback that the wss:// listener also serves.
        QString hostAddress;
    };

    explicit PbxProcess(QString databaseFile);
    PbxProcess(QString databaseFile, Options options);
    ~PbxProcess();

    bool start(QString* error = nullptr);
    // SIGTERM and wait (Kamailio closes its connections on the way out).
    void stop();
    // SIGKILL to the PBX and every process it started, as a crash or a pulled plug would end it: nothing is
    // closed on the way out.
    void kill();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    QUrl wsUrl() const;
    QUrl wssUrl() const;
    QUrl rpcUrl() const;
    // "127.0.0.1:port" of the UDP listener; empty without one.
    QString udpAddress() const;
    // The test CA that signed the wss:// server certificate.
    QString caFile() const;
    QString runDir() const { return m_dir.path(); }

    // One JSON-RPC call (Kamailio's jsonrpcs); the result, or an undefined value on failure.
    QJsonValue rpc(const QString& method, const QJsonArray& params = {});

    // Takes the session of a member away from the device that holds it: a NOTIFY with "Event: check-sync"
    // goes to every contact of the member, and the contacts are removed. False when the member has no contact
    // or the PBX refused a step. (The account service does the same over the JSON-RPC endpoint.)
    bool forceLogout(const QString& user, const QString& domain);

    static QString startScript();

private:
    QString m_databaseFile;
    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_wsPort = 0;
    int m_wssPort = 0;
    int m_rpcPort = 0;
    int m_udpPort = 0;
};

} // namespace merovox::pbx
