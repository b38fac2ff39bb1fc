#pragma once

#include <gst/gst.h>

namespace merovox::media {

// A call's Opus encoder and decoder, on libopus's single-stream API: mono voice at 48 kHz, one 20 ms frame
// per packet. GStreamer's opusenc and opusdec always go through the multistream API, which asks the processor
// what it can do (cpuid) on every frame; inside a virtual machine each of those questions traps into the
// hypervisor, and they cost a call side about 7 % of its CPU.
inline constexpr char OpusEncoderFactory[] = "merovoxopusenc";
inline constexpr char OpusDecoderFactory[] = "merovoxopusdec";

GType opusEncoderType();
GType opusDecoderType();

} // namespace merovox::media
