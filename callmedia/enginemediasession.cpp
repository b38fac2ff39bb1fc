/*
 * Carries out the user agent's media requests on one peer connection and passes that connection's
 * events back through callbacks. Requests go down as direct calls, with session descriptions
 * converted between the agent's UTF-8 bytes and the engine's strings on the way. The constructor
 * hooks four signals, and each handler looks up its callback at the moment the event arrives. An
 * event whose callback is still unset is dropped, not queued.
 */
#include "enginemediasession.h"

#include "enginestream.h"

#include <QLoggingCategory>
#include <media/peerconnection.h>

namespace merovox::callmedia {

namespace {

Q_LOGGING_CATEGORY(lcCallMedia, "merovox.callmedia")

media::PeerConnection::DescriptionCallback toSdpCallback(sipua::MediaSession::SdpCallback done) {
    return [done = std::move(done)](const media::PeerConnection::Description& description) {
        // Exactly one of the two paths calls done. The agent learns only that there is no
        // description; the reason stays in the debug log.
        if (!description.error.isEmpty()) {
            qCDebug(lcCallMedia, "no session description: %s", qPrintable(description.error));
            done(std::nullopt);
            return;
        }
        done(description.sdp.toUtf8());
    };
}

} // namespace

EngineMediaSession::EngineMediaSession(std::unique_ptr<media::PeerConnection> connection)
    : m_connection(std::move(connection)) {
    // The connection is the context of both: they go with it.
    QObject::connect(m_connection.get(), &media::PeerConnection::remoteStreamAdded, m_connection.get(),
                     [this](const media::MediaStreamPtr& stream) {
                         if (m_streams)
                             m_streams(sipua::Originator::Remote, EngineStream::wrap(stream));
                     });
    QObject::connect(m_connection.get(), &media::PeerConnection::failed, m_connection.get(),
                     [this](const QString& reason) {
                         if (m_failure)
                             m_failure(reason);
                     });
    QObject::connect(m_connection.get(), &media::PeerConnection::iceConnectionStateChanged, m_connection.get(),
                     [this](media::PeerConnection::IceConnectionState state) {
                         using State = media::PeerConnection::IceConnectionState;
                         // Both states count as a lost path, so a connection that goes from
                         // Disconnected to Failed reports it twice.
                         if (m_pathLost && (state == State::Disconnected || state == State::Failed))
                             m_pathLost();
                     });
    QObject::connect(m_connection.get(), &media::PeerConnection::dtmfReceived, m_connection.get(),
                     [this](QChar tone) {
                         if (m_tones)
                             m_tones(tone.toLatin1());
                     });
}

EngineMediaSession::~EngineMediaSession() {
    // The callback members are declared after m_connection and so are destroyed before it. Closing
    // here lets events raised by close() still find them alive.
    m_connection->close();
}

void EngineMediaSession::createOffer(sipua::MediaDirection direction, SdpCallback done) {
    // The direction goes in first so that the offer is made with it; createAnswer keeps the same
    // order.
    m_connection->setDirection(direction);
    m_connection->createOffer(toSdpCallback(std::move(done)));
}

void EngineMediaSession::createAnswer(sipua::MediaDirection direction, SdpCallback done) {
    m_connection->setDirection(direction);
    m_connection->createAnswer(toSdpCallback(std::move(done)));
}

void EngineMediaSession::setRemoteDescription(const QByteArray& sdp, bool isOffer, DoneCallback done) {
    const auto type =
        isOffer ? media::PeerConnection::SdpType::Offer : media::PeerConnection::SdpType::Answer;
    m_connection->setRemoteDescription(
        type, QString::fromUtf8(sdp), [done = std::move(done)](const QString& error) {
            if (!error.isEmpty())
                qCDebug(lcCallMedia, "remote description refused: %s", qPrintable(error));
            // An empty error string means success, and the agent gets just that yes or no.
            done(error.isEmpty());
        });
}

void EngineMediaSession::setMuted(bool muted) {
    m_connection->setMuted(muted);
}

void EngineMediaSession::sendDtmf(char tone, int durationMs) {
    if (!m_connection->sendTone(QChar::fromLatin1(tone), durationMs))
        qCDebug(lcCallMedia, "tone %c not sent (no telephone-event agreed)", tone);
}

void EngineMediaSession::setStreamCallback(StreamCallback callback) {
    // Only the remote stream is announced: the capture is the caller's own and is known before the call.
    m_streams = std::move(callback);
}

void EngineMediaSession::setFailureCallback(FailureCallback callback) {
    m_failure = std::move(callback);
}

void EngineMediaSession::setToneCallback(ToneCallback callback) {
    m_tones = std::move(callback);
}

// Setting this callback also changes how the connection treats ICE failure. The test reads the
// member just assigned, so the assignment must stay first; passing an empty callback makes ICE
// failure fatal again.
void EngineMediaSession::setPathLostCallback(PathLostCallback callback) {
    m_pathLost = std::move(callback);
    // The agent restores a lost path with a new transport, so ICE failing is no longer the call's end.
    m_connection->setIceFailureFatal(!m_pathLost);
}

void EngineMediaSession::getStats(StatsCallback done) {
    m_connection->getStats(std::move(done));
}

} // namespace merovox::callmedia
