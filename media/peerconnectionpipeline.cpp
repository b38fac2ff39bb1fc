#include "callstatistics.h"
#include "dtlsfailure.h"
#include "peerconnectionprivate.h"

#include <QtCore/QPointer>
#include <atomic>
#include <memory>
#include <telephony/dtmf.h>

namespace merovox::media {

namespace {

std::atomic<int> echoProbeCount{0};

constexpr guint IcePacingMs = 5;

// Settings of elements that webrtcbin makes itself, as they are added:
// - it holds each outgoing packet until the clock reaches its capture time plus the pipeline's latency (a
//   clocksync per stream). Audio-only calls gain nothing by it, and it costs up to a packet's time of delay
//   and a clock wait per packet: packets leave as soon as they are encoded;
// - a receive jitter buffer holds the first packet for its whole latency, in case an earlier one is still on
//   its way, and the packets behind it then reach the playout together: the first packet goes out at once.
void tuneWebrtcElement(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    const gchar* kind = factory ? GST_OBJECT_NAME(factory) : nullptr;
    if (g_strcmp0(kind, "clocksync") == 0)
        g_object_set(element, "sync", FALSE, nullptr);
    else if (g_strcmp0(kind, "rtpjitterbuffer") == 0)
        g_object_set(element, "faststart-min-packets", guint(1), nullptr);
}

// webrtcbin holds outgoing packets behind its transport until DTLS is up, and would then send everything
// encoded meanwhile in one burst: the far end would start playing with that much old audio in its buffer,
// a delay that lasts until its playout trims it. Packets that cannot leave yet are dropped instead, so the
// first one that leaves is fresh.
void dropUntilConnected(GstPad* pad, const std::atomic<bool>& connected) {
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            return static_cast<const std::atomic<bool>*>(data)->load() ? GST_PAD_PROBE_REMOVE
                                                                        : GST_PAD_PROBE_DROP;
        },
        const_cast<std::atomic<bool>*>(&connected), nullptr);
}

// `keep` outlives the pad: it belongs to the engine.
void keepOnlyFiltered(GstPad* pad, const MediaEngine::SendFilter& keep) {
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            return (*static_cast<const MediaEngine::SendFilter*>(data))() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
        },
        const_cast<MediaEngine::SendFilter*>(&keep), nullptr);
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

// The elements of webrtcbin's DTLS transport: dtlsdec, dtlsenc and the dtlssrtp bins around them.
bool isDtlsElement(GstObject* source) {
    GstElementFactory* factory =
        GST_IS_ELEMENT(source) ? gst_element_get_factory(GST_ELEMENT(source)) : nullptr;
    return factory && g_str_has_prefix(GST_OBJECT_NAME(factory), "dtls");
}

QString stunUri(const QString& server) {
    if (server.isEmpty() || server.startsWith(QLatin1String("stun://")))
        return server;
    if (server.startsWith(QLatin1String("stun:")))
        return QStringLiteral("stun://") + server.mid(5);
    return QStringLiteral("stun://") + server;
}

} // namespace

void PeerConnection::Private::build() {
    dtls::catchOpenSslErrors();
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
            // Connectivity checks go out one per Ta (libnice's default 20 ms), and the controlling side
            // nominates a working pair two ticks after it worked: ~40 ms of every call's set-up. A call has a
            // handful of candidate pairs, so the 5 ms floor of RFC 8445 costs nothing on the network.
            g_object_set(agent, "upnp", FALSE, "stun-pacing-timer", guint(IcePacingMs), nullptr);
            g_object_unref(agent);
        }
        for (const QString& address : settings.localAddresses) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        g_object_unref(ice);
    }
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(tuneWebrtcElement), nullptr);
    dtlsGate.watch(pipeline);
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
                             context->bridge->post([d = context->d] { d->gathering.gatheringComplete(); });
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
                             if (alive && state == IceConnectionState::Failed && d->iceFailureFatal)
                                 d->fail(QStringLiteral("no network path to the other side (ICE failed)"));
                         });
                     }),
                     context);
    g_signal_connect(webrtc, "notify::connection-state",
                     G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, Context* context) {
                         GstWebRTCPeerConnectionState state{};
                         g_object_get(webrtc, "connection-state", &state, nullptr);
                         if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
                             context->d->transportConnected = true;
                     }),
                     context);
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, Context* context) {
                         context->d->onRemotePad(pad);
                     }),
                     context);
    // A remote source's pad goes when its source has ended (an RTCP BYE or a time without packets).
    g_signal_connect(webrtc, "pad-removed", G_CALLBACK(+[](GstElement*, GstPad* pad, Context* context) {
                         if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
                             return;
                         const std::shared_ptr<GstPad> held(GST_PAD(gst_object_ref(pad)), gst_object_unref);
                         context->bridge->post([d = context->d, held] {
                             if (d->pipeline)
                                 detachRemoteAudio(GST_BIN(d->pipeline), held.get(), d->playback);
                         });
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
    dropUntilConnected(webrtcSink, transportConnected);
    if (engine.sendFilter())
        keepOnlyFiltered(webrtcSink, engine.sendFilter());

    const QString probeName = QStringLiteral("merovox-echo-probe-%1").arg(++echoProbeCount);
    if (settings.echoCancellation) {
        if (GstElement* probe = gst_element_factory_make("webrtcechoprobe", probeName.toUtf8().constData()))
            playback.echoProbe = GST_ELEMENT(gst_object_ref_sink(probe));
    }
    playback.join = GST_ELEMENT(gst_object_ref_sink(makeElement("funnel")));
    playback.gate = GST_ELEMENT(gst_object_ref_sink(makeElement("volume")));
    playout = std::make_unique<PulsePlayout>(engine.audioOutput());
    playout->setMarginMs(jitterDepth.depthMs());
    playout->openAhead();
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
    gathering.stop();
    toneEnd.stop();
    jitterCheck.stop();
    if (pipeline) {
        if (capture)
            capture->stop();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        dtlsGate.stop(pipeline);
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
    for (GstElement* element : {playback.join, playback.echoProbe, playback.gate}) {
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

// Reads the receive jitter buffers' figures (one per remote source, usually one) and deepens or shortens
// them as the network asks.
void PeerConnection::Private::checkJitterBuffer() {
    if (!pipeline)
        return;
    JitterBufferDepth::Report report = readJitterBuffers(GST_BIN(pipeline));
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
        if (playbackAttached.exchange(true)) {
            // Another source on the same stream: a relay forwarding someone else.
            attached = attachRemoteAudio(GST_BIN(pipeline), pad, playback, remoteSources, {});
        } else {
            attached = attachRemoteAudio(GST_BIN(pipeline), pad, playback, remoteSources,
                                         [bridge = bridge, d = this] {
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
        if (isDtlsElement(GST_MESSAGE_SRC(message))) {
            const bool handshakeDone = transportConnected;
            bridge->post([d = this, handshakeDone, openSsl = dtls::takeOpenSslError()] {
                d->fail(dtls::failureReason(handshakeDone, d->dtlsRole, openSsl));
            });
            break;
        }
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
            gst_structure_get_int(structure, "number", &number) && !telephony::dtmfTone(number).isNull()) {
            bridge->post([d = this, tone = telephony::dtmfTone(number)] { emit d->q->dtmfReceived(tone); });
        }
        break;
    }
    default:
        break;
    }
}

} // namespace merovox::media
