/*
 * Connects two peer connections of one process and gives tests sound sinks of their own. negotiate
 * hands each session description straight to the other connection and turns the chain of callbacks
 * into one blocking yes or no. A NullSink loads a PulseAudio module through pactl when made and
 * unloads it when destroyed.
 */
#include "loopbackcall.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtTest/QTest>

namespace merovox::media::testing {

MediaSettings loopbackSettings() {
    MediaSettings settings;
    settings.localAddresses = {QStringLiteral("127.0.0.1")};
    return settings;
}

bool negotiate(PeerConnection& offerer, PeerConnection& answerer, int timeoutMs) {
    bool done = false;
    QString failure;
    offerer.createOffer([&](const PeerConnection::Description& offer) {
        if (!offer.error.isEmpty()) {
            failure = offer.error;
            return;
        }
        answerer.setRemoteDescription(PeerConnection::SdpType::Offer, offer.sdp, [&](const QString& error) {
            if (!error.isEmpty()) {
                failure = error;
                return;
            }
            answerer.createAnswer([&](const PeerConnection::Description& answer) {
                if (!answer.error.isEmpty()) {
                    failure = answer.error;
                    return;
                }
                offerer.setRemoteDescription(PeerConnection::SdpType::Answer, answer.sdp,
                                             [&](const QString& error) {
                                                 // An empty error means success, and done is set
                                                 // either way, so the result needs both checks.
                                                 failure = error;
                                                 done = true;
                                             });
            });
        });
    });
    // The wait keeps the event loop running, so queued callbacks can arrive. A failed step ends it
    // at once instead of using up timeoutMs.
    if (!QTest::qWaitFor([&] { return done || !failure.isEmpty(); }, timeoutMs))
        failure = QStringLiteral("timed out");
    if (!failure.isEmpty())
        qWarning() << "negotiation failed:" << failure;
    return done && failure.isEmpty();
}

namespace {

int sinksMade = 0;

} // namespace

// The process id keeps names apart between test programs, the counter within one: ears in process
// 4211 becomes ears_4211_1 for the first sink.
NullSink::NullSink(const QString& name, const QString& description)
    : m_name(QStringLiteral("%1_%2_%3").arg(name).arg(QCoreApplication::applicationPid()).arg(++sinksMade)) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                 QStringLiteral("sink_name=") + m_name,
                 QStringLiteral("sink_properties=device.description=") + description});
    pactl.waitForFinished();
    // pactl prints the index of the loaded module, which the destructor needs to unload it.
    m_module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

NullSink::~NullSink() {
    if (!m_module.isEmpty())
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
}

} // namespace merovox::media::testing
