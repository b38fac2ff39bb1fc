#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <memory>

namespace merovox::media::testing {

// A call between two instances of baresip (Debian's package), the lean C softphone a call side's cost is
// measured against: the same audio work as ours (Opus 48 kHz mono with our encoder's settings, ICE,
// DTLS-SRTP, the sound server's microphone and speaker), no echo cancellation, everything else at baresip's
// defaults. The caller plays on the default sink, the callee on `calleeSink`; both record the default
// microphone. Where the machine has no address but loopback, the two run in a network namespace of their
// own with one (which needs the rights to make it).
class BaresipCall {
public:
    explicit BaresipCall(const QString& calleeSink);
    ~BaresipCall();
    BaresipCall(const BaresipCall&) = delete;
    BaresipCall& operator=(const BaresipCall&) = delete;

    static bool available();

    // Starts both sides and dials; true once both say the call is established.
    bool start(int timeoutMs = 10000);
    // Processor time both processes have used so far, in seconds.
    double cpuSeconds() const;

private:
    struct Side {
        QTemporaryDir folder;
        QProcess process;
        QByteArray log;
    };
    bool writeSide(Side& side, const QString& user, int port, const QString& sink) const;
    static bool established(const Side& side);

    QString m_calleeSink;
    Side m_caller;
    Side m_callee;
};

} // namespace merovox::media::testing
