/*
 * Launches rtpengine through a start script as a child process and reads its totals with
 * rtpengine-ctl. start() picks two loopback ports, passes them to the script and polls the command
 * port until it accepts a connection; totals() later asks through that same port. The port numbers
 * stay in the object, so a second start uses them again.
 */
#include "relayprocess.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <csignal>
#include <sys/prctl.h>

namespace merovox::relay {

RelayProcess::RelayProcess() {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(logFile(), QIODevice::Append);
}

RelayProcess::~RelayProcess() {
    stop();
}

QString RelayProcess::startScript() {
    return QStringLiteral(MEROVOX_RELAY_START_SCRIPT);
}

QString RelayProcess::logFile() const {
    return m_dir.filePath(QStringLiteral("rtpengine.log"));
}

bool RelayProcess::start(QString* error) {
    // Failures before the launch come through here too; stop() then returns at once, because no
    // process is running.
    const auto fail = [this, error](const QString& why) {
        if (error)
            *error = why + QStringLiteral(" (log: %1)").arg(logFile());
        stop();
        return false;
    };
    // Both sockets stay bound until both numbers are read, and close at the end of this block so
    // that the relay can bind the ports itself.
    if (m_controlPort == 0) {
        QUdpSocket control;
        QTcpServer cli;
        if (!control.bind(QHostAddress::LocalHost, 0) || !cli.listen(QHostAddress::LocalHost, 0))
            return fail(QStringLiteral("no free port"));
        m_controlPort = control.localPort();
        m_cliPort = cli.serverPort();
    }
    // Runs in the child before the script is executed: the kernel sends it SIGTERM when the thread
    // that started it ends, so a crashed test leaves no relay behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(startScript(), {QStringLiteral("--control-port"), QString::number(m_controlPort),
                                    QStringLiteral("--cli-port"), QString::number(m_cliPort),
                                    QStringLiteral("--run-dir"), m_dir.path()});
    if (!m_process.waitForStarted(5000))
        return fail(QStringLiteral("cannot start %1").arg(startScript()));
    // The command port opens once the relay has made its DTLS certificate and bound its control socket.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return fail(QStringLiteral("rtpengine exited with %1").arg(m_process.exitCode()));
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_cliPort));
        if (socket.waitForConnected(200))
            return true;
        // A refused connection fails at once rather than after 200 ms, so this pause keeps the
        // loop from spinning.
        QThread::msleep(50);
    }
    return fail(QStringLiteral("rtpengine did not open its ports"));
}

void RelayProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // SIGKILL follows only after ten seconds, so this call can block for about twelve.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QMap<QString, double> RelayProcess::totals() {
    QProcess control;
    control.start(QStringLiteral("rtpengine-ctl"), {QStringLiteral("-ip"), QStringLiteral("127.0.0.1"),
                                                    QStringLiteral("-port"), QString::number(m_cliPort),
                                                    QStringLiteral("list"), QStringLiteral("totals")});
    QMap<QString, double> found;
    // The wait also fails when rtpengine-ctl cannot be started, which gives the same empty map.
    if (!control.waitForFinished(10000) || control.exitCode() != 0)
        return found;
    // Lines such as " Total relayed packet errors (userspace)        :0".
    for (const QByteArray& line : control.readAllStandardOutput().split('\n')) {
        // The example gives the key "Total relayed packet errors (userspace)" and the value 0;
        // headings and lines without a number leave isNumber false and are skipped.
        const qsizetype colon = line.lastIndexOf(':');
        bool isNumber = false;
        const double value = colon < 0 ? 0 : line.mid(colon + 1).trimmed().toDouble(&isNumber);
        if (isNumber)
            found.insert(QString::fromUtf8(line.left(colon).trimmed()), value);
    }
    return found;
}

} // namespace merovox::relay
