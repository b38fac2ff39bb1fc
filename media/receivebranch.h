#pragma once

#include <functional>
#include <gst/gst.h>

namespace merovox::media {

// Elements that outlive any one remote stream: made with the call so that the echo canceller finds its
// probe and a device change reaches the sink before the first packet arrives.
struct Playback {
    GstElement* echoProbe = nullptr; // optional
    GstElement* gate = nullptr;      // volume: muted while the call does not receive
    GstElement* sink = nullptr;
};

enum class RemotePadKind { Audio, TelephoneEvent, Other };

RemotePadKind remotePadKind(GstPad* pad);

// Decodes a webrtcbin audio pad into the call's playback elements; `firstAudio` runs (on the streaming
// thread) with the first decoded buffer.
bool attachRemoteAudio(GstBin* pipeline, GstPad* pad, const Playback& playback,
                       std::function<void()> firstAudio);

// Ends a pad nobody plays (a second audio stream, an unknown payload) so that its data does not stall.
bool attachDiscard(GstBin* pipeline, GstPad* pad);

// Telephone events end in rtpdtmfdepay, which reports each on the bus as a "dtmf-event" message.
bool attachTelephoneEvents(GstBin* pipeline, GstPad* pad);

} // namespace merovox::media
