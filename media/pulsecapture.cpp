#include "pulsecapture.h"

#include "gstreamer.h"
#include "logging.h"
#include "pulseconnection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gst/app/gstappsrc.h>
#include <pulse/error.h>
#include <pulse/stream.h>

namespace merovox::media {

namespace {

constexpr int Rate = PulseConnection::CallRate;
constexpr gsize BufferBytes = Rate * 2 * PulseCapture::BufferMs / 1000;
constexpr int ConnectTimeoutMs = 1000;
// How long one wait for audio lasts before the source looks whether it is stopping.
constexpr int ReadWaitMs = 100;
// The most audio that may wait to be read. The server keeps what comes while the chain downstream is held up
// (an encoder being linked, a call not connected yet); sent on afterwards it would reach the far end in a
// burst, all of it late.
constexpr gsize MostBacklogBytes = BufferBytes * 5;

} // namespace

struct PulseCapture::Private {
    GstElement* source = nullptr;
    std::atomic<bool> stopping{false};
    PendingDevice requestedDevice;

    // Below: the streaming thread's own.
    PulseConnection pulse;
    pa_stream* stream = nullptr;
    QByteArray device;
    // Bytes received but not yet pushed; what exceeds one buffer waits here for the next read.
    QByteArray pending;
    // Never reset, so one capture posts at most one error.
    bool reportedFailure = false;

    void read(GstAppSrc* source);
    bool ensureStream();
    bool openStream(const char* deviceName);
    void closeStream();
    void skipBacklog();
    bool fill();
    void fail();
};

bool PulseCapture::Private::openStream(const char* deviceName) {
    stream = pulse.newCallStream();
    if (!stream)
        return false;
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    // The server hands over one buffer's worth at a time, as soon as it has it.
    attr.fragsize = uint32_t(BufferBytes);
    // Stopping also ends the wait for readiness, so stop() need not sit out the full connect
    // timeout.
    if (pa_stream_connect_record(stream, deviceName, &attr, PA_STREAM_ADJUST_LATENCY) == 0 &&
        pulse.waitUntilReady(stream, ConnectTimeoutMs, [this] { return stopping.load(); }))
        return true;
    // Leaves the stream null, since openOnDeviceOrDefault() may call again for the default device.
    closeStream();
    return false;
}

void PulseCapture::Private::closeStream() {
    PulseConnection::closeStream(stream);
    // A partial buffer from the old stream must not be joined to audio from the next one.
    pending.clear();
}

bool PulseCapture::Private::ensureStream() {
    if (PulseConnection::keepStream(stream, requestedDevice, device, [this] { closeStream(); }))
        return true;
    return pulse.openOnDeviceOrDefault(device, ConnectTimeoutMs,
                                       [this](const char* deviceName) { return openStream(deviceName); });
}

// Lets the oldest audio go when more than the most that may wait has come in, down to the newest buffer's
// worth.
void PulseCapture::Private::skipBacklog() {
    if (!stream)
        return;
    size_t readable = pa_stream_readable_size(stream);
    if (readable == size_t(-1) || gsize(pending.size()) + readable <= MostBacklogBytes)
        return;
    pending.clear();
    while (readable > BufferBytes) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        pa_stream_drop(stream);
        readable -= std::min(readable, bytes);
    }
}

// Collects what the server sent until a buffer's worth is pending; false when the stream failed or the source
// is stopping.
bool PulseCapture::Private::fill() {
    while (gsize(pending.size()) < BufferBytes) {
        if (stopping || !ensureStream())
            return false;
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            closeStream();
            continue;
        }
        if (bytes == 0) {
            pulse.runUntil([this] { return stopping || !stream || pa_stream_readable_size(stream) > 0; },
                           ReadWaitMs);
            skipBacklog();
            continue;
        }
        // A hole (the server lost data) reads as silence.
        if (data)
            pending.append(static_cast<const char*>(data), qsizetype(bytes));
        else
            pending.append(qsizetype(bytes), '\0');
        pa_stream_drop(stream);
    }
    return true;
}

void PulseCapture::Private::fail() {
    if (std::exchange(reportedFailure, true))
        return;
    const QByteArray reason = QByteArrayLiteral("the microphone cannot be read: ") + pulse.errorText();
    qCWarning(lcMedia) << reason;
    GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, reason.constData());
    gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, nullptr));
    g_error_free(error);
}

void PulseCapture::Private::read(GstAppSrc* appsrc) {
    if (!fill()) {
        // A read cut short by stop() is a normal end, not an error for the bus.
        if (!stopping)
            fail();
        return;
    }
    // The bytes are copied, so pending can be trimmed right away: of 2500 pending bytes, 1920 go
    // out and 580 stay.
    GstBuffer* buffer = gst_buffer_new_memdup(pending.constData(), BufferBytes);
    pending.remove(0, qsizetype(BufferBytes));
    // Stamped with when its first sample was captured: the last one came just now.
    const GstClockTime now = runningTimeNow(source);
    const GstClockTime duration = PulseCapture::BufferMs * GST_MSECOND;
    if (GST_CLOCK_TIME_IS_VALID(now)) {
        // At a running time of 5.000 s the stamp is 4.980 s. Below 20 ms it is held at 0, as the
        // unsigned subtraction would wrap.
        GST_BUFFER_PTS(buffer) = now > duration ? now - duration : 0;
        GST_BUFFER_DURATION(buffer) = duration;
    }
    gst_app_src_push_buffer(appsrc, buffer);
}

PulseCapture::PulseCapture(const QString& deviceId)
    : d(std::make_unique<Private>()) {
    d->device = deviceId.toUtf8();
    d->source = makeElement("appsrc", "capture");
    if (!d->source)
        return;
    // Takes over the floating reference, so the element stays valid here even after its bin lets
    // go.
    gst_object_ref_sink(d->source);
    GstCaps* caps = gst_caps_from_string(PulseConnection::CallCaps);
    const gint64 latency = gint64(BufferMs * GST_MSECOND);
    // The latency is one buffer because the first sample is that old when pushed. These properties
    // are 64-bit, and the variable argument list converts nothing, hence the gint64.
    g_object_set(d->source, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE,
                 "min-latency", latency, "max-latency", latency, nullptr);
    gst_caps_unref(caps);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = [](GstAppSrc* source, guint, gpointer data) {
        static_cast<Private*>(data)->read(source);
    };
    // The callback holds a bare pointer to Private, so the element must be stopped before Private
    // is freed.
    gst_app_src_set_callbacks(GST_APP_SRC(d->source), &callbacks, d.get(), nullptr);
}

PulseCapture::~PulseCapture() {
    stop();
    if (d->source) {
        // Going to NULL ends the streaming thread, after which this thread may touch the stream.
        gst_element_set_state(d->source, GST_STATE_NULL);
        gst_object_unref(d->source);
    }
    d->closeStream();
}

GstElement* PulseCapture::element() const {
    return d->source;
}

void PulseCapture::setDevice(const QString& deviceId) {
    d->requestedDevice.request(deviceId);
}

void PulseCapture::stop() {
    // Set before the wake-up, so that the woken wait already sees it.
    d->stopping = true;
    d->pulse.wakeUp();
}

} // namespace merovox::media
