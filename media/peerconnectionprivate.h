#pragma once

// The state of one PeerConnection, shared by the files that serve its concerns: peerconnection.cpp (the
// connection's life, mute, tones, statistics), peerconnectionpipeline.cpp (building and tearing down the
// pipeline, remote pads, bus messages, jitter-buffer depth) and peerconnectionnegotiation.cpp (offers and
// answers, SDP rewriting, candidates).

#include "certificatecheck.h"
#include "dtlsgate.h"
#include "gatheringwait.h"
#include "gstreamer.h"
#include "jitterbufferdepth.h"
#include "mediaengine.h"
#include "peerconnection.h"
#include "pulseplayout.h"
#include "receivebranch.h"
#include "sdp.h"
#include "sendbranch.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <atomic>
#include <gst/webrtc/webrtc.h>

namespace merovox::media {

struct PeerConnection::Private {
    Private(PeerConnection* owner, MediaEngine& mediaEngine)
        : q(owner)
        , engine(mediaEngine)
        , bridge(std::make_shared<ThreadBridge>(owner))
        , gathering(engine.clock(), engine.settings().candidateWaitMs, engine.settings().gatheringTimeoutMs,
                    [this] { deliverDescription(); }) {}

    // What GStreamer's callbacks carry: the bridge to the connection's thread and the connection itself,
    // which they may only touch through the bridge.
    struct Context {
        std::shared_ptr<ThreadBridge> bridge;
        Private* d;
    };

    PeerConnection* q;
    MediaEngine& engine;
    std::shared_ptr<ThreadBridge> bridge;
    Context* context = nullptr;
    bool closed = false;
    bool failed = false;
    bool iceFailureFatal = true;
    bool muted = false;
    IceConnectionState ice = IceConnectionState::New;

    // The pipeline.
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    GstPad* webrtcSink = nullptr;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    Playback playback;
    std::unique_ptr<PulsePlayout> playout;
    std::atomic<bool> playbackAttached{false};
    RemoteSources remoteSources;
    // Set on webrtcbin's thread once ICE and DTLS are up; packets are dropped before it.
    std::atomic<bool> transportConnected{false};
    // The DTLS peer must be the one the remote description named before any SRTP passes.
    dtls::CertificateCheck certificates;
    DtlsGate dtlsGate{certificates,
                      [this] { bridge->post([d = this] { d->fail(d->certificates.failure()); }); }};
    std::unique_ptr<Capture> capture;
    std::unique_ptr<SendBranch> send;
    MediaStreamPtr localStream;
    MediaStreamPtr remoteStream;
    JitterBufferDepth jitterDepth{engine.settings().jitterBufferMs};
    QTimer jitterCheck;

    // Negotiation. webrtcbin cannot change the direction of a negotiated m-line, so it always sees sendrecv;
    // the directions both sides stated are kept here, written into the SDP that goes out and applied by
    // gating the media.
    MediaDirection requested = MediaDirection::SendRecv;
    MediaDirection localStated = MediaDirection::SendRecv;
    MediaDirection remoteStated = MediaDirection::SendRecv;
    // Our DTLS role once the first negotiation fixed it; later answers must keep it.
    QString dtlsRole;
    bool codecsChosen = false;
    QString remoteOffer;
    CompletionCallback remoteDone;
    SdpType remoteType = SdpType::Offer;
    QList<sdp::LocalCandidate> candidates;
    DescriptionCallback pendingDescription;
    GatheringWait gathering;

    // Tones and statistics.
    QTimer toneEnd;
    QHash<quint64, std::function<void(const telephony::CallStats&)>> statsRequests;
    quint64 lastStatsRequest = 0;

    void build();
    void teardown();
    // A promise whose reply `handler` reads on webrtcbin's thread; the handler hands results on through the
    // bridge and never waits on another promise.
    GstPromise* promise(std::function<void(Private*, GstPromise*)> handler);
    void fail(const QString& reason);
    void checkJitterBuffer();
    void onRemotePad(GstPad* pad);
    void onBusMessage(GstMessage* message);

    void chooseCodecs(const char* preferences);
    void createDescription(bool offer, DescriptionCallback done);
    void onDescriptionCreated(bool offer, GstWebRTCSessionDescription* description, const QString& error);
    void onLocalDescriptionSet(bool offer, const QString& error);
    void onRemoteDescriptionSet(const QString& error);
    // Builds the send branch for the codec an answer settled on; the reason when it cannot.
    QString negotiated(const QString& answer);
    void applyDirections();
    QString outgoing(const QString& description) const;
    void onCandidate(int mlineIndex, const QString& candidate);
    void deliverDescription();
};

// The text of a description webrtcbin holds ("local-description", "remote-description").
QString descriptionProperty(GstElement* webrtc, const char* property);

} // namespace merovox::media
