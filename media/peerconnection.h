#pragma once

#include "mediastream.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <telephony/callstats.h>
#include <telephony/mediadirection.h>

namespace merovox::media {

using telephony::MediaDirection;
class MediaEngine;

// One call's media over webrtcbin: audio only, unified plan, DTLS-SRTP, bundle and rtcp-mux, Opus first and
// then PCMU and PCMA, with RFC 2833 telephone events. Descriptions are not trickled: the SDP handed back
// carries the candidates, and is ready once gathering completes or shortly after the first candidate.
// Every callback and signal arrives on the thread that made the connection.
class PeerConnection : public QObject {
    Q_OBJECT

public:
    enum class SdpType { Offer, Answer };
    enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
    Q_ENUM(IceConnectionState)

    // Either `sdp` or `error` is set.
    struct Description {
        QString sdp;
        QString error;
    };
    using DescriptionCallback = std::function<void(const Description&)>;
    using CompletionCallback = std::function<void(const QString& error)>;

    ~PeerConnection() override;

    // The microphone capture this call sends; the call owns it from now on.
    void addStream(MediaStreamPtr stream);
    MediaStreamPtr localStream() const;
    MediaStreamPtr remoteStream() const;

    void createOffer(DescriptionCallback done);
    void createAnswer(DescriptionCallback done);
    void setRemoteDescription(SdpType type, const QString& sdp, CompletionCallback done);
    QString localDescription() const;

    // The direction the next offer or answer asks for. A direction without "receive" means this side holds
    // the call: it then sends no microphone audio either.
    void setDirection(MediaDirection direction);
    MediaDirection direction() const;

    // Muted calls keep their stream and send silence.
    void setMuted(bool muted);
    bool isMuted() const;

    // Sends one tone (0-9, *, #, A-D) as an RFC 2833 event lasting `durationMs`. False when no telephone-event
    // was negotiated, the tone is not valid or another tone still sounds. Spacing a row of tones is the
    // caller's.
    bool sendTone(QChar tone, int durationMs = 100);

    void getStats(std::function<void(const telephony::CallStats&)> done);
    // Gaps in the audio played so far: packets that never came or came too late to be played (concealed),
    // and times the playback ran dry while packets kept coming.
    quint64 playoutGaps() const;

    // Whether ICE failing fails the connection (the default). An owner that restores a lost path with a new
    // connection turns it off and follows iceConnectionStateChanged instead.
    void setIceFailureFatal(bool fatal);

    // Stops all media at once; the connection cannot be used afterwards.
    void close();

signals:
    void remoteStreamAdded(merovox::media::MediaStreamPtr stream);
    void remoteAudioStarted();
    void dtmfReceived(QChar tone);
    void iceConnectionStateChanged(merovox::media::PeerConnection::IceConnectionState state);
    // The call's media broke down (a device, the pipeline, DTLS, or ICE failed); sent once. A listener may
    // delete the connection.
    void failed(const QString& reason);

private:
    friend class MediaEngine;
    explicit PeerConnection(MediaEngine& engine, QObject* parent);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace merovox::media
