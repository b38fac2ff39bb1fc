#include "opuscodec.h"

#include <algorithm>
#include <gst/audio/gstaudiodecoder.h>
#include <opus.h>

namespace merovox::media {

namespace {

constexpr int Rate = 48000;
// Opus conceals in steps of 2.5 ms, and no packet holds more than 120 ms.
constexpr GstClockTime ConcealmentStep = 2500 * GST_USECOND;
constexpr GstClockTime MostPerPacket = 120 * GST_MSECOND;
constexpr int MostSamples = int(MostPerPacket * Rate / GST_SECOND);

struct MerovoxOpusDecoder {
    GstAudioDecoder parent;
    OpusDecoder* opus;
    // Missing audio too short to conceal yet, carried on to the next gap.
    GstClockTime unconcealed;
};

struct MerovoxOpusDecoderClass {
    GstAudioDecoderClass parent;
};

G_DEFINE_TYPE(MerovoxOpusDecoder, merovox_opus_decoder, GST_TYPE_AUDIO_DECODER)

MerovoxOpusDecoder* self(GstAudioDecoder* decoder) {
    return reinterpret_cast<MerovoxOpusDecoder*>(decoder);
}

void closeDecoder(MerovoxOpusDecoder* decoder) {
    if (decoder->opus)
        opus_decoder_destroy(decoder->opus);
    decoder->opus = nullptr;
    decoder->unconcealed = 0;
}

// The base class forgets at every start that this decoder conceals gaps.
gboolean start(GstAudioDecoder* decoder) {
    gst_audio_decoder_set_plc_aware(decoder, TRUE);
    return TRUE;
}

gboolean stop(GstAudioDecoder* decoder) {
    closeDecoder(self(decoder));
    return TRUE;
}

// Whatever the far end codes (mono or stereo, any bandwidth), the call plays 48 kHz mono.
gboolean setFormat(GstAudioDecoder* decoder, GstCaps*) {
    MerovoxOpusDecoder* opusDecoder = self(decoder);
    if (!opusDecoder->opus) {
        int error = OPUS_OK;
        opusDecoder->opus = opus_decoder_create(Rate, 1, &error);
        if (error != OPUS_OK) {
            opusDecoder->opus = nullptr;
            GST_ELEMENT_ERROR(decoder, LIBRARY, INIT, ("The Opus decoder could not be made"), (nullptr));
            return FALSE;
        }
    }
    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, Rate, 1, nullptr);
    return gst_audio_decoder_set_output_format(decoder, &info);
}

// How many samples to conceal for a gap of `missing`, together with what earlier gaps left over: a whole
// number of 2.5 ms steps, rounded to the nearest, at most 120 ms (a longer gap is not bridged; the playout
// starts again after it).
int samplesToConceal(MerovoxOpusDecoder* decoder, GstClockTime missing) {
    if (!GST_CLOCK_TIME_IS_VALID(missing) || missing == 0)
        missing = 20 * GST_MSECOND;
    const GstClockTime total = std::min(missing + decoder->unconcealed, MostPerPacket);
    const GstClockTime steps = (total + ConcealmentStep / 2) / ConcealmentStep * ConcealmentStep;
    decoder->unconcealed = total > steps ? total - steps : 0;
    return int(gst_util_uint64_scale_int(steps, Rate, GST_SECOND));
}

GstFlowReturn handleFrame(GstAudioDecoder* decoder, GstBuffer* packet) {
    if (!packet)
        return GST_FLOW_OK;
    MerovoxOpusDecoder* opusDecoder = self(decoder);
    if (!opusDecoder->opus)
        return GST_FLOW_NOT_NEGOTIATED;

    // An empty buffer stands for a gap: lost packets, whose audio is concealed.
    GstMapInfo in;
    if (!gst_buffer_map(packet, &in, GST_MAP_READ))
        return GST_FLOW_ERROR;
    const bool lost = in.size == 0;
    const int samples = lost ? samplesToConceal(opusDecoder, GST_BUFFER_DURATION(packet))
                             : opus_packet_get_nb_samples(in.data, opus_int32(in.size), Rate);
    int decoded = 0;
    GstBuffer* audio = nullptr;
    if (samples > 0 && samples <= MostSamples) {
        audio = gst_audio_decoder_allocate_output_buffer(decoder, gsize(samples) * sizeof(opus_int16));
        GstMapInfo out;
        gst_buffer_map(audio, &out, GST_MAP_WRITE);
        decoded = opus_decode(opusDecoder->opus, lost ? nullptr : in.data, opus_int32(in.size),
                              reinterpret_cast<opus_int16*>(out.data), samples, 0);
        gst_buffer_unmap(audio, &out);
    }
    gst_buffer_unmap(packet, &in);
    // A packet Opus cannot read is left out, as if it had been lost; the call goes on.
    if (decoded <= 0) {
        if (audio)
            gst_buffer_unref(audio);
        return gst_audio_decoder_finish_frame(decoder, nullptr, 1);
    }
    gst_buffer_set_size(audio, gsize(decoded) * sizeof(opus_int16));
    return gst_audio_decoder_finish_frame(decoder, audio, 1);
}

void finalize(GObject* object) {
    closeDecoder(reinterpret_cast<MerovoxOpusDecoder*>(object));
    G_OBJECT_CLASS(merovox_opus_decoder_parent_class)->finalize(object);
}

void merovox_opus_decoder_class_init(MerovoxOpusDecoderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    static GstStaticPadTemplate sink =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-opus"));
    static GstStaticPadTemplate source =
        GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                GST_STATIC_CAPS("audio/x-raw, format=S16LE, layout=interleaved, rate=48000, "
                                                "channels=1"));
    gst_element_class_add_static_pad_template(element, &sink);
    gst_element_class_add_static_pad_template(element, &source);
    gst_element_class_set_static_metadata(
        element, "Call voice Opus decoder", "Codec/Decoder/Audio",
        "Decodes a call's Opus packets to 48 kHz mono, concealing lost ones", "Merovox");
    GstAudioDecoderClass* base = GST_AUDIO_DECODER_CLASS(klass);
    base->start = start;
    base->stop = stop;
    base->set_format = setFormat;
    base->handle_frame = handleFrame;
}

void merovox_opus_decoder_init(MerovoxOpusDecoder* decoder) {
    decoder->opus = nullptr;
    decoder->unconcealed = 0;
    GstAudioDecoder* base = GST_AUDIO_DECODER(decoder);
    gst_audio_decoder_set_plc(base, TRUE);
    gst_audio_decoder_set_use_default_pad_acceptcaps(base, TRUE);
    GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_DECODER_SINK_PAD(base));
}

} // namespace

GType opusDecoderType() {
    return merovox_opus_decoder_get_type();
}

} // namespace merovox::media
