/*
 * Builds and takes down the GStreamer elements behind a remote pad. The pad's caps name its
 * encoding, which picks the chain: a depayloader and decoder feeding playback elements that the
 * sources share, a depayloader for telephone events, or a bare fakesink. Attaching audio stores a
 * record of what it made on the pad itself, so detaching needs the pad alone to find what to undo.
 * The shared elements enter the pipeline with the first source and stay there when a source goes.
 */
#include "receivebranch.h"

#include "gstreamer.h"
#include "logging.h"
#include "opuscodec.h"

#include <vector>

namespace merovox::media {

namespace {

// Attaching stores the Decoding under this key and detaching steals it, so both must use the same
// one.
constexpr const char* DecodingKey = "merovox-decoding";

// The elements that decode one remote source, kept on its webrtcbin pad.
struct Decoding {
    // Plain pointers without a reference of their own: the pipeline keeps these elements alive
    // until detachRemoteAudio removes them.
    std::vector<GstElement*> elements;
    GstPad* joined = nullptr; // the funnel's pad it feeds
};

// Data of the probe that picks the playing source, freed with that probe. `sources` is borrowed
// and must outlive the probe.
struct SourceChoice {
    RemoteSources* sources;
    int source;
};

// Current caps exist only once the pad has negotiated; before that, the query tells what it can
// carry. The name comes back in upper case, so callers compare with upper-case literals, and is
// empty if the caps name none.
QByteArray encodingOf(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    QByteArray encoding;
    if (caps && !gst_caps_is_empty(caps)) {
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        encoding = QByteArray(gst_structure_get_string(structure, "encoding-name")).toUpper();
    }
    if (caps)
        gst_caps_unref(caps);
    return encoding;
}

bool addAndLink(GstBin* pipeline, GstPad* pad, const std::vector<GstElement*>& chain) {
    for (GstElement* element : chain) {
        // The whole chain is checked before anything is added, so a missing element leaves the bin
        // as it was.
        if (!element) {
            for (GstElement* made : chain) {
                if (made && !GST_OBJECT_PARENT(made))
                    gst_object_unref(made);
            }
            return false;
        }
    }
    for (GstElement* element : chain) {
        // The shared playback.join already has a parent from the second source on, and must not be
        // added again.
        if (!GST_OBJECT_PARENT(element))
            gst_bin_add(pipeline, element);
    }
    // Linking to a funnel requests a new sink pad from it, so each source gets its own.
    for (size_t i = 1; i < chain.size(); ++i) {
        if (!gst_element_link(chain[i - 1], chain[i]))
            return false;
    }
    // Start from the sink so that every element is running before data reaches it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        gst_element_sync_state_with_parent(*it);
    // The remote pad is linked last, because buffers can flow from the moment it is.
    GstPad* first = gst_element_get_static_pad(chain.front(), "sink");
    const bool linked = gst_pad_link(pad, first) == GST_PAD_LINK_OK;
    gst_object_unref(first);
    return linked;
}

} // namespace

// The names accepted as Audio must match the branches of attachRemoteAudio, which refuses an
// encoding it has no decoder for.
RemotePadKind remotePadKind(GstPad* pad) {
    const QByteArray encoding = encodingOf(pad);
    if (encoding == "TELEPHONE-EVENT")
        return RemotePadKind::TelephoneEvent;
    if (encoding == "OPUS" || encoding == "PCMU" || encoding == "PCMA")
        return RemotePadKind::Audio;
    return RemotePadKind::Other;
}

bool attachRemoteAudio(GstBin* pipeline, GstPad* pad, const Playback& playback, RemoteSources& sources,
                       std::function<void()> firstAudio) {
    const QByteArray encoding = encodingOf(pad);
    GstElement* depayloader = nullptr;
    GstElement* decoder = nullptr;
    if (encoding == "OPUS") {
        depayloader = makeElement("rtpopusdepay");
        decoder = makeElement(OpusDecoderFactory);
    } else if (encoding == "PCMU") {
        depayloader = makeElement("rtppcmudepay");
        decoder = makeElement("mulawdec");
    } else if (encoding == "PCMA") {
        depayloader = makeElement("rtppcmadepay");
        decoder = makeElement("alawdec");
    }
    if (!depayloader || !decoder) {
        qCWarning(lcMedia) << "cannot decode remote audio" << encoding;
        return false;
    }

    GstPad* decoded = gst_element_get_static_pad(decoder, "src");
    if (firstAudio) {
        // Moved to the heap because the probe outlives this call. Returning REMOVE after the first
        // buffer ends the probe, and its destroy function then frees the copy.
        auto* notify = new std::function<void()>(std::move(firstAudio));
        gst_pad_add_probe(
            decoded, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
                return GST_PAD_PROBE_REMOVE;
            },
            notify, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    // Sits on the decoder's output, so a source that is not playing is still decoded and its
    // buffers are dropped before the funnel. Sources are numbered in the order they are attached:
    // the second gets 1 and takes over from 0.
    gst_pad_add_probe(
        decoded, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            const auto* choice = static_cast<SourceChoice*>(data);
            return choice->sources->plays(choice->source, g_get_monotonic_time()) ? GST_PAD_PROBE_OK
                                                                                 : GST_PAD_PROBE_DROP;
        },
        new SourceChoice{&sources, sources.add()}, [](gpointer data) { delete static_cast<SourceChoice*>(data); });
    gst_object_unref(decoded);

    // The decoders give 16-bit mono, as the playout takes it; Opus decodes straight to its 48 kHz, G.711's
    // 8 kHz is resampled. An element that passes audio through unchanged still costs every packet its turn.
    std::vector<GstElement*> chain{depayloader, decoder};
    if (encoding != "OPUS")
        chain.push_back(makeElement("audioresample"));
    // Copied before the shared elements are appended, since detachRemoteAudio removes what is
    // listed here and the others must survive it.
    const std::vector<GstElement*> decoders = chain;
    chain.push_back(playback.join);
    // The first source brings the playback elements into the pipeline; later ones join the funnel.
    if (!GST_OBJECT_PARENT(playback.join)) {
        if (playback.echoProbe)
            chain.push_back(playback.echoProbe);
        chain.push_back(playback.gate);
        chain.push_back(playback.sink);
    }
    if (!addAndLink(pipeline, pad, chain))
        return false;
    auto* decoding = new Decoding{decoders};
    GstPad* output = gst_element_get_static_pad(decoders.back(), "src");
    // Returns a reference, kept because the link is gone by the time the funnel's pad has to be
    // released.
    decoding->joined = gst_pad_get_peer(output);
    gst_object_unref(output);
    g_object_set_data_full(G_OBJECT(pad), DecodingKey, decoding, [](gpointer data) {
        auto* decoding = static_cast<Decoding*>(data);
        if (decoding->joined)
            gst_object_unref(decoding->joined);
        delete decoding;
    });
    return true;
}

void detachRemoteAudio(GstBin* pipeline, GstPad* pad, const Playback& playback) {
    // Stealing passes ownership here without running the destroy function. A pad that was never
    // decoded, or is already detached, gives null.
    auto* decoding = static_cast<Decoding*>(g_object_steal_data(G_OBJECT(pad), DecodingKey));
    if (!decoding)
        return;
    for (GstElement* element : decoding->elements) {
        // An element must be in the NULL state before its last reference goes, and removing it
        // from the bin may drop that one.
        gst_element_set_state(element, GST_STATE_NULL);
        gst_bin_remove(pipeline, element);
    }
    if (decoding->joined) {
        // A request pad stays on the funnel until it is given back, so without this they would
        // pile up with each source that leaves.
        gst_element_release_request_pad(playback.join, decoding->joined);
        gst_object_unref(decoding->joined);
    }
    delete decoding;
}

bool attachDiscard(GstBin* pipeline, GstPad* pad) {
    GstElement* sink = makeElement("fakesink");
    // Without "async" the sink does not hold up the pipeline's state change waiting for a first
    // buffer; without "sync" it takes buffers without waiting for the clock.
    if (sink)
        g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
    return addAndLink(pipeline, pad, {sink});
}

// The depayloader's output needs a sink too, or its pushes would fail as not linked.
bool attachTelephoneEvents(GstBin* pipeline, GstPad* pad) {
    GstElement* sink = makeElement("fakesink");
    if (sink)
        g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
    return addAndLink(pipeline, pad, {makeElement("rtpdtmfdepay"), sink});
}

} // namespace merovox::media
