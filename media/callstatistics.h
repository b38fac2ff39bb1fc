#pragma once

// Reading a call's figures out of GStreamer: webrtcbin's statistics and the receive jitter buffers'.

#include "jitterbufferdepth.h"

#include <telephony/callstats.h>

typedef struct _GstBin GstBin;
typedef struct _GstStructure GstStructure;

namespace merovox::media {

// The call figures in a reply of webrtcbin's "get-stats" (one structure per statistics object): round-trip
// time from remote-inbound-rtp, jitter, packets received and lost from inbound-rtp. Absent figures stay
// unset.
telephony::CallStats readCallStats(const GstStructure* reply);

// What the receive jitter buffers in `pipeline` report (one per remote source, usually one): the late
// packets of all and the largest average jitter.
JitterBufferDepth::Report readJitterBuffers(GstBin* pipeline);

// The packets all receive jitter buffers in `pipeline` gave up waiting for, whose audio was concealed.
std::uint64_t packetsConcealed(GstBin* pipeline);

} // namespace merovox::media
