/*
 * Builds one GStreamer pipeline that carries audio both ways over loopback UDP. The constructor
 * binds the receiver and prepares playback and capture, so two sides can swap `receivePort()`
 * values before either plays. `start()` then links receiver, jitter buffer and playback, joins
 * capture to the sender, and sets the pipeline playing.
 */
#include "plainrtpside.h"

#include "media/gstreamer.h"
#include "media/mediasettings.h"
#include "media/pulseplayout.h"

namespace merovox::media {

namespace {

constexpr int OpusPayloadType = 111;

// Takes a full reference in place of the floating one a new element has, so the element outlives
// its removal from a bin; the destructor gives the reference back.
GstElement* owned(const char* factory, const char* name = nullptr) {
    return GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make(factory, name)));
}

} // namespace

PlainRtpSide::PlainRtpSide(const QString& echoProbeName, const QString& inputDevice,
                           const QString& outputDevice) {
    ensureGStreamer();
    m_pipeline = gst_pipeline_new(nullptr);
    m_receiver = gst_element_factory_make("udpsrc", nullptr);
    GstCaps* caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "clock-rate",
                                        G_TYPE_INT, 48000, "encoding-name", G_TYPE_STRING, "OPUS", "payload",
                                        G_TYPE_INT, OpusPayloadType, nullptr);
    // Port 0 lets the system pick a free port, which `receivePort()` reads back once the socket is
    // bound.
    g_object_set(m_receiver, "address", "127.0.0.1", "port", 0, "caps", caps, nullptr);
    gst_caps_unref(caps);
    m_sender = gst_element_factory_make("udpsink", nullptr);
    // With `async` off, the pipeline's change to playing does not wait for a first packet to reach
    // this sink.
    g_object_set(m_sender, "host", "127.0.0.1", "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), m_receiver, m_sender, nullptr);
    // Bind now, so that the peer can learn the port before either side plays.
    gst_element_set_state(m_receiver, GST_STATE_READY);

    m_playback.join = owned("funnel");
    m_playback.echoProbe = owned("webrtcechoprobe", echoProbeName.toUtf8().constData());
    m_playback.gate = owned("volume");
    m_playout = std::make_unique<PulsePlayout>(outputDevice);
    m_playback.sink = m_playout->element();
    m_playout->stampArrivals(m_playback.echoProbe);
    // The probe name given here matches the playback probe's, which pairs the two for echo
    // cancellation. A null result makes `start()` return false.
    m_capture = Capture::create(GST_BIN(m_pipeline), inputDevice, AudioProcessing{true, echoProbeName});
}

PlainRtpSide::~PlainRtpSide() {
    if (m_capture)
        m_capture->stop();
    // The elements must be in the null state before their last reference goes.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    gst_object_unref(m_playback.join);
    gst_object_unref(m_playback.echoProbe);
    gst_object_unref(m_playback.gate);
}

int PlainRtpSide::receivePort() const {
    int port = 0;
    g_object_get(m_receiver, "port", &port, nullptr);
    return port;
}

bool PlainRtpSide::start(int peerPort) {
    if (!m_capture)
        return false;
    g_object_set(m_sender, "port", peerPort, nullptr);
    GstElement* jitterBuffer = gst_element_factory_make("rtpjitterbuffer", nullptr);
    // A call starts with the default depth.
    g_object_set(jitterBuffer, "latency", guint(MediaSettings().jitterBufferMs), nullptr);
    gst_bin_add(GST_BIN(m_pipeline), jitterBuffer);
    if (!gst_element_link(m_receiver, jitterBuffer))
        return false;

    GstPad* received = gst_element_get_static_pad(jitterBuffer, "src");
    const bool receiving = attachRemoteAudio(GST_BIN(m_pipeline), received, m_playback, m_sources, {});
    gst_object_unref(received);

    GstPad* toNetwork = gst_element_get_static_pad(m_sender, "sink");
    m_send = SendBranch::create(GST_BIN(m_pipeline), m_capture->output(), toNetwork,
                                sdp::NegotiatedCodec{QStringLiteral("OPUS"), OpusPayloadType, 48000, {}});
    gst_object_unref(toNetwork);
    // A state change still under way counts as success; only an outright failure gives false.
    return receiving && m_send &&
           gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

} // namespace merovox::media
