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

bool negotiate(PeerConnection& offerer, PeerConnection& answerer, int timeoutMs,
               const std::function<QString(const QString&)>& rewriteOffer,
               const std::function<QString(const QString&)>& rewriteAnswer) {
    bool done = false;
    QString failure;
    offerer.createOffer([&](const PeerConnection::Description& offer) {
        if (!offer.error.isEmpty()) {
            failure = offer.error;
            return;
        }
        const QString sdp = rewriteOffer ? rewriteOffer(offer.sdp) : offer.sdp;
        answerer.setRemoteDescription(PeerConnection::SdpType::Offer, sdp, [&](const QString& error) {
            if (!error.isEmpty()) {
                failure = error;
                return;
            }
            answerer.createAnswer([&](const PeerConnection::Description& answer) {
                if (!answer.error.isEmpty()) {
                    failure = answer.error;
                    return;
                }
                offerer.setRemoteDescription(PeerConnection::SdpType::Answer,
                                             rewriteAnswer ? rewriteAnswer(answer.sdp) : answer.sdp,
                                             [&](const QString& error) {
                                                 failure = error;
                                                 done = true;
                                             });
            });
        });
    });
    if (!QTest::qWaitFor([&] { return done || !failure.isEmpty(); }, timeoutMs))
        failure = QStringLiteral("timed out");
    if (!failure.isEmpty())
        qWarning() << "negotiation failed:" << failure;
    return done && failure.isEmpty();
}

namespace {

int sinksMade = 0;

// Loads a module into the test session's PulseAudio; its index, or empty when it did not load.
QString loadModule(const QStringList& arguments) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("load-module")} + arguments);
    pactl.waitForFinished();
    // pactl prints the index of the new module on standard output and its errors elsewhere, so a
    // failed load leaves an empty string.
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

void unloadModule(const QString& module) {
    if (!module.isEmpty())
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
}

} // namespace

// The counter keeps names apart within one process as well: the first sink made as "speaker" in
// process 4321 is speaker_4321_1. The module's arguments use m_name, so m_name must stay declared
// before m_module.
NullSink::NullSink(const QString& name, const QString& description)
    : m_name(QStringLiteral("%1_%2_%3").arg(name).arg(QCoreApplication::applicationPid()).arg(++sinksMade))
    , m_module(loadModule({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + m_name,
                           QStringLiteral("sink_properties=device.description=") + description})) {}

NullSink::~NullSink() {
    unloadModule(m_module);
}

// Unlike a sink's, this name is used as given, so the caller has to keep it unique.
RemappedSource::RemappedSource(const QString& master, const QString& name)
    : m_name(name)
    , m_module(loadModule({QStringLiteral("module-remap-source"), QStringLiteral("master=") + master,
                           QStringLiteral("source_name=") + m_name})) {}

RemappedSource::~RemappedSource() {
    unloadModule(m_module);
}

} // namespace merovox::media::testing
