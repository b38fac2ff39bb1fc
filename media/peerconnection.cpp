#include "peerconnection.h"

#include "gstreamer.h"
#include "jitterbufferdepth.h"
#include "mediaengine.h"
#include "pulseplayout.h"
#include "receivebranch.h"
#include "sdp.h"
#include "sendbranch.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <algorithm>
#include <atomic>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace merovox::media {

namespace {

constexpr auto OfferedCodecs =
    "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111,"
    "encoding-params=(string)2,minptime=(string)10,useinbandfec=(string)1;"
    "application/x-rtp,media=audio,encoding-name=PCMU,clock-rate=8000,payload=0;"
    "application/x-rtp,media=audio,encoding-name=PCMA,clock-rate=8000,payload=8;"
    "application/x-rtp,media=audio,encoding-name=TELEPHONE-EVENT,clock-rate=48000,"
    "payload=101;"
    "application/x-rtp,media=audio,encoding-name=TELEPHONE-EVENT,clock-rate=8000,"
    "payload=126";

// An answer takes the payload types of the offer, so its preferences name codecs only.
constexpr auto AnsweredCodecs = "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000;"
                                "application/x-rtp,media=audio,encoding-name=PCMU,clock-rate=8000;"
                                "application/x-rtp,media=audio,encoding-name=PCMA,clock-rate=8000";

std::atomic<int> echoProbeCount{0};

// webrtcbin holds each outgoing packet until the clock reaches its capture time plus the pipeline's latency
// (a clocksync per stream). Audio-only calls gain nothing by it, and it costs up to a packet's time of delay
// and a clock wait per packet: packets leave as soon as they are encoded.
void sendWithoutClockWait(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "clocksync") == 0)
        g_object_set(element, "sync", FALSE, nullptr);
}

PeerConnection::IceConnectionState fromGst(GstWebRTCICEConnectionState state) {
    using State = PeerConnection::IceConnectionState;
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
        return State::Checking;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
        return State::Connected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
        return State::Completed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
        return State::Failed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
        return State::Disconnected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED:
        return State::Closed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW:
        break;
    }
    return State::New;
}

QString stunUri(const QString& server) {
    if (server.isEmpty() || server.startsWith(QLatin1String("stun://")))
        return server;
    if (server.startsWith(QLatin1String("stun:")))
        return QStringLiteral("stun://") + server.mid(5);
    return QStringLiteral("stun://") + server;
}

QString descriptionText(GstWebRTCSessionDescription* description) {
    if (!description)
        return {};
    gchar* text = gst_sdp_message_as_text(description->sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

QString descriptionProperty(GstElement* webrtc, const char* property) {
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(webrtc, property, &description, nullptr);
    const QString text = descriptionText(description);
    if (description)
        gst_webrtc_session_description_free(description);
    return text;
}

QString promiseError(GstPromise* promise) {
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        return QStringLiteral("interrupted");
    const GstStructure* reply = gst_promise_get_reply(promise);
    GError* error = nullptr;
    if (reply && gst_structure_has_field(reply, "error"))
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    if (!error)
        return {};
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

int dtmfEvent(QChar tone) {
    static const QString events = QStringLiteral("0123456789*#ABCD");
    return events.indexOf(tone.toUpper());
}

std::optional<double> statDouble(const GstStructure* stats, const char* field) {
    double value = 0;
    return gst_structure_get_double(stats, field, &value) ? std::optional(value) : std::nullopt;
}

// webrtcbin 1.22 leaves packets-lost out of inbound-rtp; the RTP session's own figure for the source holds
// it. That count is expected minus received, so duplicates can make it negative: none were lost then.
std::optional<qint64> inboundPacketsLost(const GstStructure* inbound) {
    gint64 lost = 0;
    if (gst_structure_get_int64(inbound, "packets-lost", &lost))
        return std::max<qint64>(lost, 0);
    const GValue* source = gst_structure_get_value(inbound, "gst-rtpsource-stats");
    gint sourceLost = 0;
    if (source && GST_VALUE_HOLDS_STRUCTURE(source) &&
        gst_structure_get_int(gst_value_get_structure(source), "packets-lost", &sourceLost))
        return std::max<qint64>(sourceLost, 0);
    return std::nullopt;
}

CallStats readStats(const GstStructure* reply) {
    CallStats result;
    if (!reply)
        return result;
    for (int i = 0; i < gst_structure_n_fields(reply); ++i) {
        const GValue* value = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
        if (!GST_VALUE_HOLDS_STRUCTURE(value))
            continue;
        const GstStructure* stats = gst_value_get_structure(value);
        GstWebRTCStatsType type{};
        if (!gst_structure_get(stats, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
            continue;
        if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP) {
            if (auto rtt = statDouble(stats, "round-trip-time"))
                result.roundTripTimeMs = *rtt * 1000.0;
        } else if (type == GST_WEBRTC_STATS_INBOUND_RTP) {
            if (auto jitter = statDouble(stats, "jitter"))
                result.jitterMs = *jitter * 1000.0;
            if (auto lost = inboundPacketsLost(stats))
                result.packetsLost = *lost;
            guint64 received = 0;
            if (gst_structure_get_uint64(stats, "packets-received", &received))
                result.packetsReceived = received;
        }
    }
    return result;
}

} // namespace

struct PeerConnection::Private {
    Private(PeerConnection* owner, MediaEngine& mediaEngine)
        : q(owner)
        , engine(mediaEngine)
        , bridge(std::make_shared<ThreadBridge>(owner)) {}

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

    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    GstPad* webrtcSink = nullptr;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    Playback playback;
    std::unique_ptr<PulsePlayout> playout;
    std::atomic<bool> playbackAttached{false};
    std::unique_ptr<Capture> capture;
    std::unique_ptr<SendBranch> send;

    MediaStreamPtr localStream;
    MediaStreamPtr remoteStream;
    // webrtcbin cannot change the direction of a negotiated m-line, so it always sees sendrecv; the
    // directions both sides stated are kept here, written into the SDP that goes out and applied by
    // gating the media.
    MediaDirection requested = MediaDirection::SendRecv;
    MediaDirection localStated = MediaDirection::SendRecv;
    MediaDirection remoteStated = MediaDirection::SendRecv;
    // Our DTLS role once the first negotiation fixed it; later answers must keep it.
    QString dtlsRole;
    bool codecsChosen = false;
    bool muted = false;
    bool closed = false;
    bool failed = false;
    IceConnectionState ice = IceConnectionState::New;

    QString remoteOffer;
    CompletionCallback remoteDone;
    SdpType remoteType = SdpType::Offer;
    QList<sdp::LocalCandidate> candidates;
    bool gatheringComplete = false;
    bool awaitingLocal = false;
    bool candidateWaitElapsed = false;
    DescriptionCallback pendingDescription;
    QTimer candidateWait;
    QTimer gatheringTimeout;

    QString dtmfQueue;
    int dtmfDurationMs = 100;
    int dtmfGapMs = 70;
    bool toneOn = false;
    QTimer dtmfTimer;

    JitterBufferDepth jitterDepth{engine.settings().jitterBufferMs};
    QTimer jitterCheck;

    QHash<quint64, std::function<void(const CallStats&)>> statsRequests;
    quint64 lastStatsRequest = 0;

    void build();
    void teardown();
    void chooseCodecs(const char* preferences);
    // A promise whose reply `handler` reads on webrtcbin's thread; the handler hands results on through the
    // bridge and never waits on another promise.
    GstPromise* promise(std::function<void(Private*, GstPromise*)> handler);

    void createDescription(bool offer, DescriptionCallback done);
    void onDescriptionCreated(bool offer, GstWebRTCSessionDescription* description, const QString& error);
    void onLocalDescriptionSet(bool offer, const QString& error);
    void onRemoteDescriptionSet(const QString& error);
    // Builds the send branch for the codec an answer settled on; the reason when it cannot.
    QString negotiated(const QString& answer);
    void applyDirections();
    QString outgoing(const QString& description) const;

    void onCandidate(int mlineIndex, const QString& candidate);
    void onCandidateWaitElapsed();
    void onGatheringComplete();
    void deliverDescription();
    void fail(const QString& reason);

    void nextTone();
    void checkJitterBuffer();
    void onRemotePad(GstPad* pad);
    void onBusMessage(GstMessage* message);
};

PeerConnection::PeerConnection(MediaEngine& engine, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, engine)) {
    d->candidateWait.setSingleShot(true);
    d->gatheringTimeout.setSingleShot(true);
    d->dtmfTimer.setSingleShot(true);
    connect(&d->candidateWait, &QTimer::timeout, this, [this] { d->onCandidateWaitElapsed(); });
    connect(&d->gatheringTimeout, &QTimer::timeout, this, [this] { d->deliverDescription(); });
    connect(&d->dtmfTimer, &QTimer::timeout, this, [this] { d->nextTone(); });
    d->jitterCheck.setInterval(JitterBufferDepth::ReportIntervalMs);
    connect(&d->jitterCheck, &QTimer::timeout, this, [this] { d->checkJitterBuffer(); });
    connect(&engine, &MediaEngine::audioInputChanged, this, [this](const QString& deviceId) {
        if (d->capture)
            d->capture->setDevice(deviceId);
    });
    connect(&engine, &MediaEngine::audioOutputChanged, this, [this](const QString& deviceId) {
        if (d->playout)
            d->playout->setDevice(deviceId);
    });
    d->build();
}

PeerConnection::~PeerConnection() {
    close();
}

void PeerConnection::Private::build() {
    const MediaSettings& settings = engine.settings();
    pipeline = gst_pipeline_new(nullptr);
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);

    webrtc = makeElement("webrtcbin");
    if (!webrtc) {
        closed = true;
        return;
    }
    gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
    g_object_set(webrtc, "latency", guint(jitterDepth.depthMs()), nullptr);
    if (!settings.stunServer.isEmpty())
        g_object_set(webrtc, "stun-server", stunUri(settings.stunServer).toUtf8().constData(), nullptr);

    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        g_object_set(ice, "ice-tcp", FALSE, nullptr);
        GObject* agent = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
            g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            g_object_set(agent, "upnp", FALSE, nullptr);
            g_object_unref(agent);
        }
        for (const QString& address : settings.localAddresses) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        g_object_unref(ice);
    }
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(sendWithoutClockWait), nullptr);
    gst_bin_add(GST_BIN(pipeline), webrtc);

    context = new Context{bridge, this};
    g_signal_connect(webrtc, "on-ice-candidate",
                     G_CALLBACK(+[](GstElement*, guint mline, gchar* candidate, Context* context) {
                         context->bridge->post([d = context->d, mline, text = QString::fromUtf8(candidate)] {
                             d->onCandidate(int(mline), text);
                         });
                     }),
                     context);
    g_signal_connect(webrtc, "notify::ice-gathering-state",
                     G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, Context* context) {
                         GstWebRTCICEGatheringState state{};
                         g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
                         if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
                             context->bridge->post([d = context->d] { d->onGatheringComplete(); });
                     }),
                     context);
    g_signal_connect(webrtc, "notify::ice-connection-state",
                     G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, Context* context) {
                         GstWebRTCICEConnectionState state{};
                         g_object_get(webrtc, "ice-connection-state", &state, nullptr);
                         context->bridge->post([d = context->d, state = fromGst(state)] {
                             if (d->ice == state)
                                 return;
                             d->ice = state;
                             const QPointer<PeerConnection> alive(d->q);
                             emit d->q->iceConnectionStateChanged(state);
                             // No candidate pair works (or none works any more): no audio can flow.
                             if (alive && state == IceConnectionState::Failed)
                                 d->fail(QStringLiteral("no network path to the other side (ICE failed)"));
                         });
                     }),
                     context);
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, Context* context) {
                         context->d->onRemotePad(pad);
                     }),
                     context);

    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) {
            auto* context = static_cast<Context*>(data);
            context->d->onBusMessage(message);
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        context, nullptr);
    gst_object_unref(bus);

    webrtcSink = gst_element_request_pad_simple(webrtc, "sink_%u");
    g_object_get(webrtcSink, "transceiver", &transceiver, nullptr);

    const QString probeName = QStringLiteral("merovox-echo-probe-%1").arg(++echoProbeCount);
    if (settings.echoCancellation) {
        if (GstElement* probe = gst_element_factory_make("webrtcechoprobe", probeName.toUtf8().constData()))
            playback.echoProbe = GST_ELEMENT(gst_object_ref_sink(probe));
    }
    playback.gate = GST_ELEMENT(gst_object_ref_sink(makeElement("volume")));
    playout = std::make_unique<PulsePlayout>(engine.audioOutput());
    playout->setMarginMs(jitterDepth.depthMs());
    playback.sink = playout->element();
    if (playback.echoProbe)
        playout->stampArrivals(playback.echoProbe);

    AudioProcessing processing;
    processing.echoCancellation = playback.echoProbe != nullptr;
    processing.echoProbeName = probeName;
    capture = Capture::create(GST_BIN(pipeline), engine.audioInput(), processing);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

void PeerConnection::Private::teardown() {
    bridge->detach();
    candidateWait.stop();
    gatheringTimeout.stop();
    dtmfTimer.stop();
    jitterCheck.stop();
    if (pipeline) {
        if (capture)
            capture->stop();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        if (webrtc)
            g_signal_handlers_disconnect_by_data(webrtc, context);
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        send.reset();
        capture.reset();
        if (webrtcSink) {
            gst_element_release_request_pad(webrtc, webrtcSink);
            gst_object_unref(webrtcSink);
        }
        if (transceiver)
            gst_object_unref(transceiver);
        gst_object_unref(pipeline);
    }
    playout.reset();
    for (GstElement* element : {playback.echoProbe, playback.gate}) {
        if (element)
            gst_object_unref(element);
    }
    playback = {};
    pipeline = webrtc = nullptr;
    webrtcSink = nullptr;
    transceiver = nullptr;
    delete context;
    context = nullptr;
}

void PeerConnection::close() {
    if (d->closed && !d->pipeline)
        return;
    d->closed = true;
    d->teardown();
    if (d->pendingDescription) {
        const QPointer<PeerConnection> alive(this);
        std::exchange(d->pendingDescription, nullptr)(Description{{}, QStringLiteral("closed")});
        if (!alive)
            return;
    }
    if (d->ice != IceConnectionState::Closed) {
        d->ice = IceConnectionState::Closed;
        emit iceConnectionStateChanged(d->ice);
    }
}

void PeerConnection::Private::chooseCodecs(const char* preferences) {
    if (codecsChosen)
        return;
    codecsChosen = true;
    GstCaps* caps = gst_caps_from_string(preferences);
    g_object_set(transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
}

GstPromise* PeerConnection::Private::promise(std::function<void(Private*, GstPromise*)> handler) {
    struct Pending {
        Context context;
        std::function<void(Private*, GstPromise*)> handler;
    };
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            pending->handler(pending->context.d, promise);
        },
        new Pending{*context, std::move(handler)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void PeerConnection::addStream(MediaStreamPtr stream) {
    d->localStream = std::move(stream);
}

MediaStreamPtr PeerConnection::localStream() const {
    return d->localStream;
}

MediaStreamPtr PeerConnection::remoteStream() const {
    return d->remoteStream;
}

void PeerConnection::createOffer(DescriptionCallback done) {
    d->chooseCodecs(OfferedCodecs);
    d->createDescription(true, std::move(done));
}

void PeerConnection::createAnswer(DescriptionCallback done) {
    d->createDescription(false, std::move(done));
}

void PeerConnection::Private::createDescription(bool offer, DescriptionCallback done) {
    if (closed || failed) {
        done({{}, closed ? QStringLiteral("closed") : QStringLiteral("the call media has failed")});
        return;
    }
    if (pendingDescription) {
        done({{}, QStringLiteral("a description is already being made")});
        return;
    }
    pendingDescription = std::move(done);
    candidateWaitElapsed = false;
    localStated = offer ? requested : answerDirection(remoteStated, requested);
    GstPromise* created = promise([offer](Private* d, GstPromise* promise) {
        const QString error = promiseError(promise);
        GstWebRTCSessionDescription* description = nullptr;
        if (error.isEmpty()) {
            gst_structure_get(gst_promise_get_reply(promise), offer ? "offer" : "answer",
                              GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        }
        gst_promise_unref(promise);
        std::shared_ptr<GstWebRTCSessionDescription> owned(description,
                                                           [](GstWebRTCSessionDescription* made) {
                                                               if (made)
                                                                   gst_webrtc_session_description_free(made);
                                                           });
        d->bridge->post([d, offer, owned, error] { d->onDescriptionCreated(offer, owned.get(), error); });
    });
    g_signal_emit_by_name(webrtc, offer ? "create-offer" : "create-answer", nullptr, created);
}

void PeerConnection::Private::onDescriptionCreated(bool offer, GstWebRTCSessionDescription* description,
                                                   const QString& error) {
    if (!error.isEmpty() || !description) {
        fail(error.isEmpty() ? QStringLiteral("no description was made") : error);
        return;
    }
    GstWebRTCSessionDescription* local = description;
    GstWebRTCSessionDescription* munged = nullptr;
    if (!offer) {
        const QString answer = descriptionText(description);
        QString completed = sdp::withTelephoneEvent(answer, remoteOffer);
        if (!dtlsRole.isEmpty())
            completed = sdp::withSetupRole(completed, dtlsRole);
        GstSDPMessage* message = nullptr;
        if (completed != answer &&
            gst_sdp_message_new_from_text(completed.toUtf8().constData(), &message) == GST_SDP_OK) {
            munged = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
            local = munged;
        }
    }
    awaitingLocal = true;
    g_signal_emit_by_name(webrtc, "set-local-description", local,
                          promise([offer](Private* d, GstPromise* promise) {
                              const QString error = promiseError(promise);
                              gst_promise_unref(promise);
                              d->bridge->post([d, offer, error] { d->onLocalDescriptionSet(offer, error); });
                          }));
    if (munged)
        gst_webrtc_session_description_free(munged);
}

void PeerConnection::Private::onLocalDescriptionSet(bool offer, const QString& error) {
    awaitingLocal = false;
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    if (!offer) {
        const QString answer = descriptionProperty(webrtc, "local-description");
        if (dtlsRole.isEmpty())
            dtlsRole = sdp::setupRole(answer);
        if (const QString reason = negotiated(answer); !reason.isEmpty()) {
            fail(reason);
            return;
        }
    }
    if (!pendingDescription)
        return;
    if (gatheringComplete || candidateWaitElapsed) {
        deliverDescription();
        return;
    }
    gatheringTimeout.start(engine.settings().gatheringTimeoutMs);
}

void PeerConnection::setRemoteDescription(SdpType type, const QString& text, CompletionCallback done) {
    if (d->closed) {
        done(QStringLiteral("closed"));
        return;
    }
    if (d->remoteDone) {
        done(QStringLiteral("a remote description is already being applied"));
        return;
    }
    GstSDPMessage* message = nullptr;
    if (!sdp::isValid(text)) {
        done(QStringLiteral("the session description cannot be read"));
        return;
    }
    if (type == SdpType::Offer && !sdp::offersUsableAudio(text)) {
        done(QStringLiteral("the offer has no audio stream in a codec of ours"));
        return;
    }
    if (type == SdpType::Offer) {
        d->remoteOffer = text;
        d->chooseCodecs(AnsweredCodecs);
    } else if (d->dtlsRole.isEmpty()) {
        const QString remoteRole = sdp::setupRole(text);
        d->dtlsRole =
            remoteRole == QLatin1String("active") ? QStringLiteral("passive") : QStringLiteral("active");
    }
    d->remoteStated = sdp::audioDirection(text);
    const QString applied = sdp::withDirection(text, MediaDirection::SendRecv);
    if (gst_sdp_message_new_from_text(applied.toUtf8().constData(), &message) != GST_SDP_OK) {
        done(QStringLiteral("the session description cannot be read"));
        return;
    }
    d->remoteDone = std::move(done);
    d->remoteType = type;
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
        type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    g_signal_emit_by_name(d->webrtc, "set-remote-description", description,
                          d->promise([](Private* d, GstPromise* promise) {
                              const QString error = promiseError(promise);
                              gst_promise_unref(promise);
                              d->bridge->post([d, error] { d->onRemoteDescriptionSet(error); });
                          }));
    gst_webrtc_session_description_free(description);
}

void PeerConnection::Private::onRemoteDescriptionSet(const QString& error) {
    const CompletionCallback done = std::exchange(remoteDone, nullptr);
    QString reason;
    if (error.isEmpty() && remoteType == SdpType::Answer)
        reason = negotiated(descriptionProperty(webrtc, "remote-description"));
    // The completion may end the call and delete this connection.
    const QPointer<PeerConnection> alive(q);
    if (done)
        done(error.isEmpty() ? reason : error);
    if (alive && !reason.isEmpty())
        fail(reason);
}

QString PeerConnection::Private::negotiated(const QString& answer) {
    const auto codec = sdp::negotiatedCodec(answer);
    if (!codec)
        return QStringLiteral("no audio codec in common");
    if (!send) {
        if (!capture)
            return QStringLiteral("the microphone could not be opened");
        send = SendBranch::create(GST_BIN(pipeline), capture->output(), webrtcSink, *codec);
        if (!send)
            return QStringLiteral("no encoder for ") + codec->encodingName;
    }
    applyDirections();
    return {};
}

void PeerConnection::Private::applyDirections() {
    // A side that holds the call (asks not to receive) stops its microphone too.
    const bool holding = !receives(requested);
    send->setSending(sends(localStated) && receives(remoteStated) && !holding);
    g_object_set(playback.gate, "mute", !(receives(localStated) && sends(remoteStated)), nullptr);
}

QString PeerConnection::Private::outgoing(const QString& description) const {
    return sdp::withDirection(sdp::withCandidates(description, candidates), localStated);
}

void PeerConnection::Private::onCandidate(int mlineIndex, const QString& candidate) {
    candidates.append({mlineIndex, candidate});
    if (pendingDescription && !candidateWait.isActive() && !candidateWaitElapsed)
        candidateWait.start(engine.settings().candidateWaitMs);
}

void PeerConnection::Private::onGatheringComplete() {
    gatheringComplete = true;
    if (pendingDescription && !awaitingLocal)
        deliverDescription();
}

void PeerConnection::Private::onCandidateWaitElapsed() {
    candidateWaitElapsed = true;
    if (pendingDescription && !awaitingLocal)
        deliverDescription();
}

void PeerConnection::Private::deliverDescription() {
    candidateWait.stop();
    gatheringTimeout.stop();
    if (!pendingDescription)
        return;
    const QString text = outgoing(descriptionProperty(webrtc, "local-description"));
    std::exchange(pendingDescription, nullptr)(Description{text, {}});
}

// A broken pipeline may post one error after another: the first is reported, and a description still asked
// for fails with each. Whoever is told may end the call and delete this connection, so nothing of it is
// touched after a callback or a signal.
void PeerConnection::Private::fail(const QString& reason) {
    if (closed)
        return;
    const bool first = !failed;
    failed = true;
    if (first)
        qWarning() << "media: call media failed:" << reason;
    const QPointer<PeerConnection> alive(q);
    if (pendingDescription) {
        std::exchange(pendingDescription, nullptr)(Description{{}, reason});
        if (!alive)
            return;
    }
    if (first)
        emit q->failed(reason);
}

QString PeerConnection::localDescription() const {
    return d->webrtc ? d->outgoing(descriptionProperty(d->webrtc, "local-description")) : QString();
}

QString PeerConnection::remoteDescription() const {
    return d->webrtc ? descriptionProperty(d->webrtc, "remote-description") : QString();
}

void PeerConnection::setDirection(MediaDirection direction) {
    d->requested = direction;
}

MediaDirection PeerConnection::direction() const {
    return d->requested;
}

void PeerConnection::setMuted(bool muted) {
    d->muted = muted;
    if (d->capture)
        d->capture->setMuted(muted);
}

bool PeerConnection::isMuted() const {
    return d->muted;
}

bool PeerConnection::sendDtmf(const QString& tones, int durationMs, int interToneGapMs) {
    if (!d->send || !d->send->canSendDtmf() || tones.isEmpty())
        return false;
    for (QChar tone : tones) {
        if (dtmfEvent(tone) < 0)
            return false;
    }
    d->dtmfDurationMs = std::clamp(durationMs, 40, 6000);
    d->dtmfGapMs = std::max(interToneGapMs, 30);
    d->dtmfQueue += tones;
    if (!d->toneOn && !d->dtmfTimer.isActive())
        d->nextTone();
    return true;
}

void PeerConnection::Private::nextTone() {
    if (!send)
        return;
    if (toneOn) {
        send->stopTone();
        toneOn = false;
        if (!dtmfQueue.isEmpty())
            dtmfTimer.start(dtmfGapMs);
        return;
    }
    if (dtmfQueue.isEmpty())
        return;
    send->startTone(dtmfEvent(dtmfQueue.front()));
    dtmfQueue.remove(0, 1);
    toneOn = true;
    dtmfTimer.start(dtmfDurationMs);
}

void PeerConnection::getStats(std::function<void(const CallStats&)> done) {
    if (d->closed) {
        done({});
        return;
    }
    const quint64 id = ++d->lastStatsRequest;
    d->statsRequests.insert(id, std::move(done));
    g_signal_emit_by_name(d->webrtc, "get-stats", nullptr, d->promise([id](Private* d, GstPromise* promise) {
        CallStats stats;
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
            stats = readStats(gst_promise_get_reply(promise));
        gst_promise_unref(promise);
        d->bridge->post([d, id, stats] {
            if (auto done = d->statsRequests.take(id))
                done(stats);
        });
    }));
}

PeerConnection::IceConnectionState PeerConnection::iceConnectionState() const {
    return d->ice;
}

// Reads the receive jitter buffers' figures (one per remote source, usually one) and deepens or shortens
// them as the network asks.
void PeerConnection::Private::checkJitterBuffer() {
    if (!pipeline)
        return;
    JitterBufferDepth::Report report;
    GstIterator* buffers = gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline), "rtpjitterbuffer");
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(buffers, &item) == GST_ITERATOR_OK) {
        GstStructure* stats = nullptr;
        g_object_get(g_value_get_object(&item), "stats", &stats, nullptr);
        guint64 late = 0;
        guint64 jitterNs = 0;
        if (stats && gst_structure_get_uint64(stats, "num-late", &late))
            report.late += late;
        if (stats && gst_structure_get_uint64(stats, "avg-jitter", &jitterNs))
            report.averageJitterMs = std::max(report.averageJitterMs, double(jitterNs) / 1e6);
        if (stats)
            gst_structure_free(stats);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(buffers);
    // Playback that ran dry while packets kept coming is late audio too.
    report.late += playout->underflows();
    if (jitterDepth.update(report)) {
        g_object_set(webrtc, "latency", guint(jitterDepth.depthMs()), nullptr);
        playout->setMarginMs(jitterDepth.depthMs());
    }
}

void PeerConnection::Private::onRemotePad(GstPad* pad) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    bool attached = false;
    switch (remotePadKind(pad)) {
    case RemotePadKind::Audio:
        if (!playbackAttached.exchange(true)) {
            attached = attachRemoteAudio(GST_BIN(pipeline), pad, playback, [bridge = bridge, d = this] {
                bridge->post([d] {
                    d->jitterCheck.start();
                    emit d->q->remoteAudioStarted();
                });
            });
            bridge->post([d = this] {
                // A listener may end the call: the signal carries its own reference, not the member.
                const auto stream = std::make_shared<MediaStream>(MediaStream::Origin::Remote, QString());
                d->remoteStream = stream;
                emit d->q->remoteStreamAdded(stream);
            });
        }
        break;
    case RemotePadKind::TelephoneEvent:
        attached = attachTelephoneEvents(GST_BIN(pipeline), pad);
        break;
    case RemotePadKind::Other:
        break;
    }
    if (!attached)
        attachDiscard(GST_BIN(pipeline), pad);
}

void PeerConnection::Private::onBusMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString reason = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
        bridge->post([d = this, reason] { d->fail(reason); });
        break;
    }
    case GST_MESSAGE_LATENCY:
        bridge->post([d = this] {
            if (d->pipeline)
                gst_bin_recalculate_latency(GST_BIN(d->pipeline));
        });
        break;
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* structure = gst_message_get_structure(message);
        int number = -1;
        if (gst_structure_has_name(structure, "dtmf-event") &&
            gst_structure_get_int(structure, "number", &number) && number >= 0 && number < 16) {
            const QChar tone = QStringLiteral("0123456789*#ABCD").at(number);
            bridge->post([d = this, tone] { emit d->q->dtmfReceived(tone); });
        }
        break;
    }
    default:
        break;
    }
}

} // namespace merovox::media
