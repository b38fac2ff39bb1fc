#pragma once

#include <QByteArrayList>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>

namespace merovox::bot {

// Runs merovox-bot for a test or a tool: waits for its ready line, sends control commands and collects the
// call events it pushes. The bot gets SIGTERM (and time to un-register) when this object is destroyed.
class BotProcess {
public:
    struct Options {
        QString url;
        QString user;
        QString realm;
        QString password; // handed over in the environment, never on the command line
        QString mode = QStringLiteral("echo");
        int toneFrequency = 1000;
        QString displayName;
        QString caFile;
        // The addresses its ICE gathers on; empty: loopback alone.
        QStringList mediaAddresses;
    };

    explicit BotProcess(Options options);
    ~BotProcess();

    bool start(QString* error = nullptr, int timeoutMs = 15000);
    // SIGTERM, then wait for the exit; the exit code, or -1 when the bot did not end in time.
    int stop(int timeoutMs = 8000);

    // One command; the answer line ("ok ..." or "error ..."), empty when none came.
    QByteArray command(const QByteArray& line, int timeoutMs = 5000);
    // Waits until the bot reported an event line that starts with `prefix` ("confirmed", "ended remote").
    bool waitForEvent(const QByteArray& prefix, int timeoutMs = 10000);
    QByteArrayList events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    quint16 controlPort() const { return m_port; }

    static QString executable();

private:
    void readControl();

    Options m_options;
    QProcess m_process;
    QTcpSocket m_control;
    quint16 m_port = 0;
    QByteArrayList m_answers;
    QByteArrayList m_events;
};

} // namespace merovox::bot
