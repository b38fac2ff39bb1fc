#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace merovox::relay {

// Runs the media relay (./start) for a test or a tool on free loopback ports, with a private run folder and
// its log there. Stopped when destroyed.
class RelayProcess {
public:
    RelayProcess();
    ~RelayProcess();

    bool start(QString* error = nullptr);
    void stop();

    // The ng control port the PBX drives the relay through (UDP).
    int controlPort() const { return m_controlPort; }
    QString logFile() const;

    // The relay's totals over the sessions that have ended ("Total relayed packets", "Total relayed packet
    // errors", ... as rtpengine-ctl names them); empty when the relay does not answer.
    QMap<QString, double> totals();

    static QString startScript();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_controlPort = 0;
    int m_cliPort = 0;
};

} // namespace merovox::relay
