/*
 * Declares the adapter that lets the user agent drive a peer connection through its media session
 * interface, owning that connection and holding the callbacks its events go to.
 */
#pragma once

#include <QObject>
#include <memory>
#include <sipua/media.h>

namespace merovox::media {
// A forward declaration is enough for the unique_ptr member because constructor and destructor are
// defined in the source file, where the type is complete.
class PeerConnection;
}

namespace merovox::callmedia {

// One call's media: the agent's offer/answer, hold, mute and tone requests carried out by a peer connection.
class EngineMediaSession final : public sipua::MediaSession {
public:
    explicit EngineMediaSession(std::unique_ptr<media::PeerConnection> connection);
    ~EngineMediaSession() override;

    void createOffer(sipua::MediaDirection direction, SdpCallback done) override;
    void createAnswer(sipua::MediaDirection direction, SdpCallback done) override;
    void setRemoteDescription(const QByteArray& sdp, bool isOffer, DoneCallback done) override;
    void setMuted(bool muted) override;
    void sendDtmf(char tone, int durationMs) override;
    void setStreamCallback(StreamCallback callback) override;
    void setFailureCallback(FailureCallback callback) override;
    void setToneCallback(ToneCallback callback) override;
    void setPathLostCallback(PathLostCallback callback) override;
    void getStats(StatsCallback done) override;

    // The reference is good only while the session lives. There is no null check, so the session
    // must be built with a connection.
    media::PeerConnection& connection() const { return *m_connection; }

private:
    std::unique_ptr<media::PeerConnection> m_connection;
    StreamCallback m_streams;
    FailureCallback m_failure;
    ToneCallback m_tones;
    PathLostCallback m_pathLost;
};

} // namespace merovox::callmedia
