/*
 * Wraps one libopus encoder in a GStreamer audio encoder element that turns 48 kHz mono samples
 * into Opus packets. The base class first calls setFormat, which makes the encoder and fixes the
 * frame size, then handleFrame for each frame, which hands one packet back through finish_frame.
 * The opus pointer is the only state the element adds: null means there is no encoder to use, and
 * both stop and finalize release it through closeEncoder.
 */
#include "opuscodec.h"

#include <array>
#include <cstring>
#include <gst/audio/gstaudioencoder.h>
#include <opus.h>

namespace merovox::media {

namespace {

constexpr int Rate = 48000;
constexpr int FrameSamples = Rate / 50;
// 48000 / 50 = 960 samples per frame, which is 1920 bytes at two bytes a sample.
constexpr int FrameBytes = FrameSamples * int(sizeof(opus_int16));
// The largest packet one 20 ms frame can make.
constexpr int MostPacketBytes = 1275;

struct MerovoxOpusEncoder {
    // Must stay the first member: self() and GObject treat a pointer to this struct as a pointer
    // to its parent.
    GstAudioEncoder parent;
    OpusEncoder* opus;
};

struct MerovoxOpusEncoderClass {
    GstAudioEncoderClass parent;
};

G_DEFINE_TYPE(MerovoxOpusEncoder, merovox_opus_encoder, GST_TYPE_AUDIO_ENCODER)

MerovoxOpusEncoder* self(GstAudioEncoder* encoder) {
    return reinterpret_cast<MerovoxOpusEncoder*>(encoder);
}

void closeEncoder(MerovoxOpusEncoder* encoder) {
    if (encoder->opus)
        opus_encoder_destroy(encoder->opus);
    // Cleared so that finalize after stop does not destroy the encoder a second time.
    encoder->opus = nullptr;
}

gboolean stop(GstAudioEncoder* encoder) {
    closeEncoder(self(encoder));
    return TRUE;
}

// Voice at a softphone's bit rate, unconstrained VBR, in-band FEC, full band; complexity 5 keeps one call's
// encoder cheap.
OpusEncoder* makeVoiceEncoder() {
    int error = OPUS_OK;
    OpusEncoder* opus = opus_encoder_create(Rate, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK)
        return nullptr;
    opus_encoder_ctl(opus, OPUS_SET_BITRATE(32000));
    opus_encoder_ctl(opus, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
    opus_encoder_ctl(opus, OPUS_SET_VBR(1));
    opus_encoder_ctl(opus, OPUS_SET_VBR_CONSTRAINT(0));
    opus_encoder_ctl(opus, OPUS_SET_COMPLEXITY(5));
    opus_encoder_ctl(opus, OPUS_SET_INBAND_FEC(1));
    return opus;
}

gboolean setFormat(GstAudioEncoder* encoder, GstAudioInfo*) {
    MerovoxOpusEncoder* opusEncoder = self(encoder);
    // A new format starts with a new encoder, so no coding state carries over. The GstAudioInfo
    // goes unread, since the sink template admits a single format.
    closeEncoder(opusEncoder);
    opusEncoder->opus = makeVoiceEncoder();
    if (!opusEncoder->opus) {
        GST_ELEMENT_ERROR(encoder, LIBRARY, INIT, ("The Opus encoder could not be made"), (nullptr));
        return FALSE;
    }
    // Equal minimum and maximum make the base class cut its input into frames of exactly 960
    // samples, and it passes one frame per call.
    gst_audio_encoder_set_frame_samples_min(encoder, FrameSamples);
    gst_audio_encoder_set_frame_samples_max(encoder, FrameSamples);
    gst_audio_encoder_set_frame_max(encoder, 1);
    opus_int32 lookahead = 0;
    opus_encoder_ctl(opusEncoder->opus, OPUS_GET_LOOKAHEAD(&lookahead));
    // A sample waits for its frame to fill and then for the encoder's lookahead: with a lookahead
    // of 312 samples, (960 + 312) / 48000 s = 26.5 ms.
    const GstClockTime latency = gst_util_uint64_scale_int(FrameSamples + lookahead, GST_SECOND, Rate);
    gst_audio_encoder_set_latency(encoder, latency, latency);
    GstCaps* caps = gst_caps_new_simple("audio/x-opus", "rate", G_TYPE_INT, Rate, "channels", G_TYPE_INT, 1,
                                        "channel-mapping-family", G_TYPE_INT, 0, nullptr);
    const gboolean negotiated = gst_audio_encoder_set_output_format(encoder, caps);
    // The base class keeps its own reference to the caps.
    gst_caps_unref(caps);
    return negotiated;
}

GstFlowReturn handleFrame(GstAudioEncoder* encoder, GstBuffer* input) {
    // Nothing is held back to drain: every frame was encoded as it came.
    if (!input)
        return GST_FLOW_OK;
    MerovoxOpusEncoder* opusEncoder = self(encoder);
    if (!opusEncoder->opus)
        return GST_FLOW_NOT_NEGOTIATED;

    GstMapInfo in;
    if (!gst_buffer_map(input, &in, GST_MAP_READ))
        return GST_FLOW_ERROR;
    // The last frame before a drain may be short: the rest of it is silence.
    std::array<opus_int16, FrameSamples> padded;
    const opus_int16* samples = reinterpret_cast<const opus_int16*>(in.data);
    if (in.size < gsize(FrameBytes)) {
        padded.fill(0);
        // A 960-byte buffer fills the first 480 samples and leaves 480 zeros; without the copy
        // opus_encode would read past the mapped data.
        std::memcpy(padded.data(), in.data, in.size);
        samples = padded.data();
    }

    GstBuffer* packet = gst_audio_encoder_allocate_output_buffer(encoder, MostPacketBytes);
    GstMapInfo out;
    gst_buffer_map(packet, &out, GST_MAP_WRITE);
    const opus_int32 size = opus_encode(opusEncoder->opus, samples, FrameSamples, out.data, MostPacketBytes);
    gst_buffer_unmap(packet, &out);
    gst_buffer_unmap(input, &in);
    if (size < 0) {
        // finish_frame would have taken the packet over; on this path it is still owned here.
        gst_buffer_unref(packet);
        GST_ELEMENT_ERROR(encoder, STREAM, ENCODE, ("Opus could not encode the audio"),
                          ("%s", opus_strerror(size)));
        return GST_FLOW_ERROR;
    }
    // Cuts the buffer down to what was written: 32000 bit/s over 20 ms averages 80 bytes, far
    // below the 1275 allocated.
    gst_buffer_set_size(packet, size);
    return gst_audio_encoder_finish_frame(encoder, packet, FrameSamples);
}

void finalize(GObject* object) {
    closeEncoder(reinterpret_cast<MerovoxOpusEncoder*>(object));
    // Chained up last, because the base class takes its own part of the object down here.
    G_OBJECT_CLASS(merovox_opus_encoder_parent_class)->finalize(object);
}

void merovox_opus_encoder_class_init(MerovoxOpusEncoderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    static GstStaticPadTemplate sink =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                GST_STATIC_CAPS("audio/x-raw, format=S16LE, layout=interleaved, rate=48000, "
                                                "channels=1"));
    static GstStaticPadTemplate source = GST_STATIC_PAD_TEMPLATE(
        "src", GST_PAD_SRC, GST_PAD_ALWAYS,
        GST_STATIC_CAPS("audio/x-opus, rate=48000, channels=1, channel-mapping-family=0"));
    gst_element_class_add_static_pad_template(element, &sink);
    gst_element_class_add_static_pad_template(element, &source);
    gst_element_class_set_static_metadata(element, "Call voice Opus encoder", "Codec/Encoder/Audio",
                                          "Encodes a call's voice to Opus, one 20 ms frame per packet",
                                          "Merovox");
    GstAudioEncoderClass* base = GST_AUDIO_ENCODER_CLASS(klass);
    base->stop = stop;
    base->set_format = setFormat;
    base->handle_frame = handleFrame;
}

void merovox_opus_encoder_init(MerovoxOpusEncoder* encoder) {
    encoder->opus = nullptr;
}

} // namespace

GType opusEncoderType() {
    return merovox_opus_encoder_get_type();
}

} // namespace merovox::media
