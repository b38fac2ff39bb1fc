#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <utility>

namespace merovox::deskphone {

// Runs a desk phone (./start: baresip over UDP, answering by itself, a sine tone as its microphone) for a
// test or a tool, with a private run folder that holds its log and its recordings. Stopped when destroyed.
class DeskPhoneProcess {
public:
    struct Options {
        QString user;
        QString password;
        QString displayName;
        QString realm;
        QString pbxAddress; // "127.0.0.1:port" of the PBX's UDP listener
        int toneFrequency = 600;
        QString codecs; // baresip's list, e.g. "opus/48000/2,PCMU,PCMA" or "G722/16000/1"
        QString sink;   // the PulseAudio sink it plays into (made when missing)
    };

    explicit DeskPhoneProcess(Options options);
    ~DeskPhoneProcess();

    // Starts the phone and waits until the PBX has accepted its registration.
    bool start(QString* error = nullptr);
    void stop();

    // One command of baresip's control socket ("dial", "hangup", "accept", ...); false when it was not
    // taken.
    bool command(const QString& name, const QString& params = {});

    // baresip's events ("CALL_INCOMING", "CALL_ESTABLISHED", "CALL_DTMF_START", ...) since the start, each
    // with the wall-clock time it arrived here (seconds since the epoch); they arrive while the event loop
    // runs.
    const QList<std::pair<double, QString>>& events() const { return m_events; }

    QString logFile() const;
    QByteArray log() const;
    // What the phone heard in its last call (a WAV file written as the call went; complete once it ended).
    QString lastRecording() const;
    const Options& options() const { return m_options; }

    static QString startScript();

private:
    void readControl();

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_sipPort = 0;
    int m_controlPort = 0;
    // baresip keeps one control connection (a new one replaces it): commands and events share this one.
    QTcpSocket m_control;
    QByteArray m_received;
    int m_answers = 0; // answers to our commands received so far
    bool m_lastAnswer = false;
    QList<std::pair<double, QString>> m_events;
};

} // namespace merovox::deskphone
