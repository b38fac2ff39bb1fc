/*
 * Builds the sending half of a call's audio in two stages that meet at a tee. The capture stage
 * reads the microphone, optionally cancels echo, applies mute and ends in the tee, which runs even
 * with nothing attached. Once a codec is negotiated, the second stage wraps resampling, encoding,
 * RTP payloading, telephone events and an on/off valve in one bin, and links it between that tee
 * and the sink pad of webrtcbin. The capture must therefore exist first, as its tee is passed in
 * when the send branch is created. The setters afterwards only change element properties or send
 * events, without relinking anything.
 */
#include "sendbranch.h"

#include "gstreamer.h"
#include "logging.h"
#include "opuscodec.h"
#include "pulsecapture.h"

#include <vector>

namespace merovox::media {

namespace {

constexpr int CaptureRate = 48000;

struct Encoder {
    GstElement* encoder = nullptr;
    GstElement* payloader = nullptr;
    int rate = CaptureRate;
};

// Names are compared case-sensitively, in upper case as NegotiatedCodec holds them. An unknown
// codec leaves both element pointers null, which is how SendBranch::create recognises it.
Encoder makeEncoder(const sdp::NegotiatedCodec& codec) {
    Encoder made;
    if (codec.encodingName == QLatin1String("OPUS")) {
        made.encoder = makeElement(OpusEncoderFactory);
        made.payloader = makeElement("rtpopuspay");
    } else if (codec.encodingName == QLatin1String("PCMU")) {
        made.encoder = makeElement("mulawenc");
        made.payloader = makeElement("rtppcmupay");
        made.rate = 8000;
    } else if (codec.encodingName == QLatin1String("PCMA")) {
        made.encoder = makeElement("alawenc");
        made.payloader = makeElement("rtppcmapay");
        made.rate = 8000;
    }
    // The payloader must stamp the payload type the answer settled on, as the peer picks its
    // decoder by that number.
    if (made.payloader)
        g_object_set(made.payloader, "pt", codec.payloadType, nullptr);
    return made;
}

GstElement* makeCapsFilter(const char* caps) {
    GstElement* filter = makeElement("capsfilter");
    if (filter) {
        GstCaps* parsed = gst_caps_from_string(caps);
        // The filter takes its own reference to the caps, so the one from parsing is released
        // here.
        g_object_set(filter, "caps", parsed, nullptr);
        gst_caps_unref(parsed);
    }
    return filter;
}

// rtpdtmfmux announces the caps of whichever input is active; webrtcbin must keep seeing the audio codec.
GstPadProbeReturn keepAudioCaps(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    const gchar* encoding = structure ? gst_structure_get_string(structure, "encoding-name") : nullptr;
    // g_strcmp0 accepts null, so caps without an encoding name pass like those of the audio codec.
    return g_strcmp0(encoding, "TELEPHONE-EVENT") == 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// Until the first packet has brought its caps, webrtcbin asks upstream what will come (to make an offer or
// an answer, a hold right after the call was answered among them), and rtpdtmfmux would answer with the
// telephone events' caps, which match none of the codecs webrtcbin expects: the codec's payloader answers.
GstPadProbeReturn answerWithCodecCaps(GstPad*, GstPadProbeInfo* info, gpointer payloaderSource) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* filter = nullptr;
    gst_query_parse_caps(query, &filter);
    // The query's own filter is handed on, so the answer holds only caps the asker can use. The
    // result is a new reference; the query keeps its own, hence the unref below.
    GstCaps* caps = gst_pad_query_caps(static_cast<GstPad*>(payloaderSource), filter);
    gst_query_set_caps_result(query, caps);
    gst_caps_unref(caps);
    // HANDLED marks the query as answered and keeps it from travelling on to the mux.
    return GST_PAD_PROBE_HANDLED;
}

// Links neighbours in order, so {a, b, c} gives a→b and b→c. A chain of one element has nothing to
// link and succeeds. Elements must already share a bin.
bool linkAll(const std::vector<GstElement*>& chain) {
    for (size_t i = 1; i < chain.size(); ++i) {
        if (!gst_element_link(chain[i - 1], chain[i]))
            return false;
    }
    return true;
}

// All or nothing: one null element releases all the others and leaves the bin untouched. On
// success the bin owns them, and callers keep plain borrowed pointers.
bool addAll(GstBin* bin, const std::vector<GstElement*>& elements) {
    for (GstElement* element : elements) {
        if (!element) {
            for (GstElement* made : elements) {
                if (made)
                    gst_object_unref(made);
            }
            return false;
        }
    }
    for (GstElement* element : elements)
        gst_bin_add(bin, element);
    return true;
}

} // namespace

std::unique_ptr<Capture> Capture::create(GstBin* pipeline, const QString& deviceId,
                                         const AudioProcessing& processing) {
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<Capture> capture(new Capture);
    capture->m_microphone = std::make_unique<PulseCapture>(deviceId);
    GstElement* microphone = capture->m_microphone->element();
    // The source delivers 48 kHz mono already: the server converts whatever the microphone gives. Its thread
    // carries each buffer on through the canceller and the encoder to the network: a queue here would hand
    // every 20 ms of audio to a thread of its own and wake it, for nothing, since the source keeps what the
    // server sent meanwhile and, should the chain fall behind, lets the oldest go.
    std::vector<GstElement*> chain;
    if (processing.echoCancellation) {
        // Made directly and tested on the spot, since echo cancellation is optional: without the
        // plugin the chain simply goes from microphone to volume.
        if (GstElement* dsp = gst_element_factory_make("webrtcdsp", nullptr)) {
            g_object_set(dsp, "probe", processing.echoProbeName.toUtf8().constData(), "noise-suppression",
                         FALSE, "gain-control", FALSE, nullptr);
            chain.push_back(dsp);
        }
    }
    capture->m_mute = makeElement("volume");
    capture->m_tee = makeElement("tee");
    // Without this, a tee with no branch reports not-linked upstream and the source stops
    // streaming before a codec is agreed.
    if (capture->m_tee)
        g_object_set(capture->m_tee, "allow-not-linked", TRUE, nullptr);
    chain.push_back(capture->m_mute);
    chain.push_back(capture->m_tee);
    // The source stays owned by the capture, so it joins the bin apart from the elements made here.
    const bool added = microphone && addAll(pipeline, chain);
    if (added) {
        gst_bin_add(pipeline, microphone);
        chain.insert(chain.begin(), microphone);
    }
    if (!added || !linkAll(chain)) {
        qCWarning(lcMedia) << "the microphone could not be set up";
        return nullptr;
    }
    return capture;
}

// Defined here, where PulseCapture is a complete type, as the unique_ptr holding it requires.
Capture::~Capture() = default;

void Capture::setDevice(const QString& deviceId) {
    m_microphone->setDevice(deviceId);
}

void Capture::stop() {
    m_microphone->stop();
}

// Muting turns samples into silence ahead of the tee, so packets keep flowing; the valve of
// SendBranch instead stops them altogether.
void Capture::setMuted(bool muted) {
    g_object_set(m_mute, "mute", muted, nullptr);
}

std::unique_ptr<SendBranch> SendBranch::create(GstBin* pipeline, GstElement* capture, GstPad* webrtcSink,
                                               const sdp::NegotiatedCodec& codec) {
    std::unique_ptr<SendBranch> branch(new SendBranch);
    const Encoder encoder = makeEncoder(codec);
    if (!encoder.encoder || !encoder.payloader) {
        qCWarning(lcMedia) << "no encoder for" << codec.encodingName;
        return nullptr;
    }

    std::vector<GstElement*> chain;
    // Opus takes the capture rate as it is. For PCMU the caps become
    // "audio/x-raw,channels=1,rate=8000", which makes audioresample convert from 48000.
    if (encoder.rate != CaptureRate) {
        const QByteArray codecCaps =
            QByteArrayLiteral("audio/x-raw,channels=1,rate=") + QByteArray::number(encoder.rate);
        chain.push_back(makeElement("audioresample"));
        chain.push_back(makeCapsFilter(codecCaps.constData()));
    }
    chain.push_back(encoder.encoder);
    chain.push_back(encoder.payloader);

    GstElement* mux = makeElement("rtpdtmfmux");
    branch->m_valve = makeElement("valve");
    // The chain keeps the order for linking; this list only gathers what the bin must own. Mux and
    // valve stay out of the chain because the mux is linked through request pads.
    std::vector<GstElement*> all = chain;
    all.push_back(mux);
    all.push_back(branch->m_valve);

    std::vector<GstElement*> dtmfChain;
    // With payload type 101 at 8000 Hz, the caps end in "payload=101,clock-rate=8000". Without an
    // agreed telephone-event format, m_dtmfSource stays null and the tone methods do nothing.
    if (codec.telephoneEventPayloadType) {
        branch->m_dtmfSource = makeElement("rtpdtmfsrc");
        const QByteArray dtmfCaps =
            QByteArrayLiteral("application/x-rtp,media=audio,encoding-name=TELEPHONE-EVENT,payload=") +
            QByteArray::number(*codec.telephoneEventPayloadType) +
            ",clock-rate=" + QByteArray::number(codec.clockRate);
        dtmfChain = {branch->m_dtmfSource, makeCapsFilter(dtmfCaps.constData())};
        all.insert(all.end(), dtmfChain.begin(), dtmfChain.end());
    }

    // One bin, so that it starts its elements from the sink upwards as a unit.
    GstElement* bin = gst_bin_new("encoder");
    if (!addAll(GST_BIN(bin), all)) {
        gst_object_unref(bin);
        return nullptr;
    }
    bool linked = linkAll(chain) && gst_element_link_pads(encoder.payloader, "src", mux, "sink_%u") &&
                  gst_element_link(mux, branch->m_valve);
    // On the priority pad, an event in progress displaces the audio arriving at the ordinary sink
    // pad.
    if (linked && !dtmfChain.empty())
        linked =
            linkAll(dtmfChain) && gst_element_link_pads(dtmfChain.back(), "src", mux, "priority_sink_%u");

    GstPad* muxSource = gst_element_get_static_pad(mux, "src");
    gst_pad_add_probe(muxSource, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, keepAudioCaps, nullptr, nullptr);
    gst_object_unref(muxSource);

    GstPad* valveSource = gst_element_get_static_pad(branch->m_valve, "src");
    GstPad* binSourcePad = gst_ghost_pad_new("src", valveSource);
    gst_object_unref(valveSource);
    // The probe owns the reference to the payloader's pad and drops it through gst_object_unref
    // when it is removed.
    gst_pad_add_probe(binSourcePad, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerWithCodecCaps,
                      gst_element_get_static_pad(encoder.payloader, "src"), gst_object_unref);
    gst_element_add_pad(bin, binSourcePad);
    GstPad* firstSink = gst_element_get_static_pad(chain.front(), "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", firstSink));
    gst_object_unref(firstSink);

    gst_bin_add(pipeline, bin);
    GstPad* binSource = gst_element_get_static_pad(bin, "src");
    linked = linked && gst_pad_link(binSource, webrtcSink) == GST_PAD_LINK_OK;
    gst_object_unref(binSource);
    // The order matters: the bin reaches the pipeline's state before the tee feeds it, since an
    // inactive pad would refuse the buffers and send that failure back to the capture.
    if (!linked || !gst_element_sync_state_with_parent(bin) || !gst_element_link(capture, bin)) {
        qCWarning(lcMedia) << "the encoder could not be linked";
        // An element must be in NULL before its last reference goes, and removal from the pipeline
        // drops it.
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(pipeline, bin);
        return nullptr;
    }
    return branch;
}

SendBranch::~SendBranch() = default;

// The valve sits behind the mux, so closing it holds back tones as well as audio.
void SendBranch::setSending(bool sending) {
    g_object_set(m_valve, "drop", !sending, nullptr);
}

bool SendBranch::canSendDtmf() const {
    return m_dtmfSource != nullptr;
}

void SendBranch::startTone(int event) {
    if (!m_dtmfSource)
        return;
    GstStructure* structure =
        gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "number", G_TYPE_INT, event, "volume",
                          G_TYPE_INT, 10, "start", G_TYPE_BOOLEAN, TRUE, nullptr);
    GstPad* pad = gst_element_get_static_pad(m_dtmfSource, "src");
    // Sent to the source pad, an upstream event reaches rtpdtmfsrc itself. The event owns the
    // structure and the call consumes the event, so only the pad is released.
    gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, structure));
    gst_object_unref(pad);
}

void SendBranch::stopTone() {
    if (!m_dtmfSource)
        return;
    GstStructure* structure =
        gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "start", G_TYPE_BOOLEAN, FALSE, nullptr);
    GstPad* pad = gst_element_get_static_pad(m_dtmfSource, "src");
    gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, structure));
    gst_object_unref(pad);
}

} // namespace merovox::media
