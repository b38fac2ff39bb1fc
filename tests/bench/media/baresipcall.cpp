#include "baresipcall.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QUdpSocket>
#include <algorithm>
#include <unistd.h>

namespace merovox::media::testing {

namespace {

const QString ModuleFolder = QStringLiteral("/usr/lib/baresip/modules");

// A loopback port no one uses right now, for a side's SIP listener.
int freePort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's name, which is in parentheses and may hold spaces: utime and stime are
    // the 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// baresip gathers its ICE candidates on interfaces other than loopback. Where the machine has none (a
// network namespace with loopback alone), both sides run in a namespace of their own that has one.
bool needsOwnNetwork() {
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    return std::none_of(addresses.begin(), addresses.end(), [](const QHostAddress& address) {
        return !address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol;
    });
}

// An address other than loopback's, on the loopback interface of the new namespace, is all ICE needs.
const char* const kOwnNetwork =
    "ip link set lo up && ip address add 10.254.0.1/32 dev lo && exec baresip -f \"$0\"";

} // namespace

BaresipCall::BaresipCall(const QString& calleeSink)
    : m_calleeSink(calleeSink) {}

BaresipCall::~BaresipCall() {
    for (Side* side : {&m_caller, &m_callee}) {
        side->process.terminate();
        if (!side->process.waitForFinished(2000))
            side->process.kill();
        side->process.waitForFinished(2000);
    }
}

bool BaresipCall::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("baresip")).isEmpty() &&
           QFile::exists(ModuleFolder + QStringLiteral("/pulse.so"));
}

bool BaresipCall::writeSide(Side& side, const QString& user, int port, const QString& sink) const {
    QFile config(side.folder.filePath(QStringLiteral("config")));
    QFile accounts(side.folder.filePath(QStringLiteral("accounts")));
    if (!config.open(QIODevice::WriteOnly) || !accounts.open(QIODevice::WriteOnly))
        return false;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    config.write(QStringLiteral("sip_listen %1\n"
                                "audio_source pulse,\n"
                                "audio_player pulse,%2\n"
                                "ausrc_srate 48000\nauplay_srate 48000\n"
                                "ausrc_channels 1\nauplay_channels 1\n"
                                "opus_bitrate 32000\nopus_stereo no\nopus_sprop_stereo no\n"
                                // Our encoder's settings. At its own (complexity 10, general audio) Opus
                                // analyses the signal, takes the test tone for music and codes it in CELT
                                // alone, which costs both ends far less than the hybrid (SILK and CELT)
                                // coding of voice that both sides then do.
                                "opus_application voip\nopus_complexity 5\nopus_inbandfec yes\n"
                                "module_path %3\n"
                                "module opus.so\nmodule pulse.so\nmodule ice.so\nmodule dtls_srtp.so\n"
                                "module_tmp account.so\nmodule_app menu.so\n")
                     .arg(address, sink, ModuleFolder)
                     .toUtf8());
    accounts.write(QStringLiteral("<sip:%1@%2>;regint=0;answermode=auto;audio_codecs=opus/48000/2;"
                                  "medianat=ice;mediaenc=dtls_srtp\n")
                       .arg(user, address)
                       .toUtf8());
    return true;
}

bool BaresipCall::established(const Side& side) {
    return side.log.contains("Call established");
}

bool BaresipCall::start(int timeoutMs) {
    const int callerPort = freePort();
    const int calleePort = freePort();
    if (!writeSide(m_caller, QStringLiteral("a"), callerPort, QString()) ||
        !writeSide(m_callee, QStringLiteral("b"), calleePort, m_calleeSink))
        return false;
    for (Side* side : {&m_caller, &m_callee}) {
        side->process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&side->process, &QProcess::readyRead,
                         [side] { side->log += side->process.readAll(); });
    }
    // unshare and nsenter execute baresip in their own process, so that the processes are baresip's.
    const bool ownNetwork = needsOwnNetwork();
    if (ownNetwork) {
        m_callee.process.start(QStringLiteral("unshare"),
                               {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                                QString::fromLatin1(kOwnNetwork), m_callee.folder.path()});
    } else {
        m_callee.process.start(QStringLiteral("baresip"), {QStringLiteral("-f"), m_callee.folder.path()});
    }
    if (!m_callee.process.waitForStarted())
        return false;
    // The callee listens once its modules are loaded: the caller dials only then.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_callee.log.contains("baresip is ready") && !deadline.hasExpired())
        m_callee.process.waitForReadyRead(100);
    const QStringList caller = {QStringLiteral("baresip"), QStringLiteral("-f"), m_caller.folder.path(),
                                QStringLiteral("-e"),
                                QStringLiteral("/dial sip:b@127.0.0.1:%1").arg(calleePort)};
    if (ownNetwork) {
        m_caller.process.start(
            QStringLiteral("nsenter"),
            QStringList{QStringLiteral("--net=/proc/%1/ns/net").arg(m_callee.process.processId())} + caller);
    } else {
        m_caller.process.start(caller.first(), caller.mid(1));
    }
    while (!(established(m_caller) && established(m_callee)) && !deadline.hasExpired()) {
        m_caller.process.waitForReadyRead(50);
        m_callee.process.waitForReadyRead(50);
    }
    return established(m_caller) && established(m_callee);
}

double BaresipCall::cpuSeconds() const {
    return processCpuSeconds(m_caller.process.processId()) + processCpuSeconds(m_callee.process.processId());
}

} // namespace merovox::media::testing
