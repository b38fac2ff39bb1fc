#pragma once

#include <QtCore/QString>
#include <gst/gst.h>
#include <memory>

namespace merovox::media {

// A call's microphone (48 kHz mono, 20 ms buffers, one codec frame each) read from the sound server by the
// source's own streaming thread: an appsrc that, whenever it wants data, runs the server connection until a
// buffer's worth has come. One wake-up per buffer; no ring buffer or client thread in between.
class PulseCapture {
public:
    static constexpr int BufferMs = 20;

    explicit PulseCapture(const QString& deviceId);
    ~PulseCapture();

    // The source; it stays owned by this object (and is also taken by its bin).
    GstElement* element() const;
    // May be called from any thread; the stream moves before the next buffer.
    void setDevice(const QString& deviceId);
    // Lets a waiting read return, so that the pipeline can stop without waiting for the server.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace merovox::media
