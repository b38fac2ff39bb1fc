#pragma once

#include "remotesources.h"

#include <functional>
#include <gst/gst.h>

namespace merovox::media {

// Elements that outlive any one remote stream: made with the call so that the echo canceller finds its
// probe and a device change reaches the sink before the first packet arrives.
struct Playback {
    GstElement* join = nullptr;      // funnel: where the remote sources' decoded audio meets
    GstElement* echoProbe = nullptr; // optional
    GstElement* gate = nullptr;      // volume: muted while the call does not receive
    GstElement* sink = nullptr;
};

enum class RemotePadKind { Audio, TelephoneEvent, Other };

RemotePadKind remotePadKind(GstPad* pad);

// Decodes a webrtcbin audio pad (one remote source) into the call's playback elements, playing whenever
// `sources` says it does; `firstAudio`, if set, runs (on the streaming thread) with the first decoded
// buffer.
bool attachRemoteAudio(GstBin* pipeline, GstPad* pad, const Playback& playback, RemoteSources& sources,
                       std::function<void()> firstAudio);

// Takes the decoding of a remote source out of the pipeline once webrtcbin has removed its pad; on the
// pipeline's owner thread.
void detachRemoteAudio(GstBin* pipeline, GstPad* pad, const Playback& playback);

// Ends a pad nobody plays (a second audio stream, an unknown payload) so that its data does not stall.
bool attachDiscard(GstBin* pipeline, GstPad* pad);

// Telephone events end in rtpdtmfdepay, which reports each on the bus as a "dtmf-event" message.
bool attachTelephoneEvents(GstBin* pipeline, GstPad* pad);

} // namespace merovox::media
