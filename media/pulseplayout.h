#pragma once

#include <QtCore/QString>
#include <cstdint>
#include <gst/gst.h>
#include <memory>

namespace merovox::media {

// Plays a call's decoded audio (48 kHz mono) on a sound server sink from the thread that decodes it: an
// appsink whose packets go straight into a playback stream, with no clock wait, ring buffer or client thread
// in between, so one packet costs one wake-up. The server's buffer is the playout buffer (see PlayoutLevel).
class PulsePlayout {
public:
    explicit PulsePlayout(const QString& deviceId);
    ~PulsePlayout();

    // The sink to link decoded audio to; it stays owned by this object (and is also taken by its bin).
    GstElement* element() const;
    // Opens the playback stream on a thread of its own, ahead of the first packet, so that the first packet
    // goes straight in rather than waiting for the server (which also let the packets behind it pile up into
    // a deeper buffer than the margin). Call it once, after the margin is set.
    void openAhead();
    // Stamps each buffer that reaches `upstream` (an element just before this sink, in the same thread) with
    // the running time at which it does. With the latency this sink announces, a buffer's timestamp then says
    // when it is heard, or a little before, which is what an echo canceller's probe there needs.
    void stampArrivals(GstElement* upstream);
    // May be called from any thread; the stream moves with the next packet.
    void setDevice(const QString& deviceId);
    void setMarginMs(int marginMs);
    // Underflows while packets kept coming, since the call began.
    std::uint64_t underflows() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace merovox::media
