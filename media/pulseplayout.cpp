#include "pulseplayout.h"

#include "gstreamer.h"
#include "logging.h"
#include "playoutlevel.h"
#include "pulseconnection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <gst/app/gstappsink.h>
#include <pulse/error.h>
#include <pulse/stream.h>

namespace merovox::media {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Rate = PulseConnection::CallRate;
constexpr uint32_t SampleBytes = 2;
constexpr double BytesPerMs = Rate * SampleBytes / 1000.0;
constexpr int ConnectTimeoutMs = 1000;
// After the server could not be reached, packets are dropped this long before the next try.
constexpr auto RetryAfter = std::chrono::seconds(1);
// The level is read after every this many writes.
constexpr int WritesPerReading = 25;
// The packet length a stream opened ahead of the first packet is sized for: the usual 20 ms of Opus and
// G.711 (the first packet corrects it).
constexpr double ExpectedPacketMs = 20;
// How far short of the margin the latency announced to the echo canceller is set (see reportLatency()).
constexpr int LatencyShortfallMs = 10;

uint32_t bytesFor(double ms) {
    return uint32_t(std::lround(ms * BytesPerMs / 2)) * 2;
}

} // namespace

struct PulsePlayout::Private {
    GstElement* sink = nullptr;

    PendingDevice requestedDevice;
    std::atomic<int> margin{20};
    std::atomic<std::uint64_t> underflows{0};

    // Below: the streaming thread's own.
    PulseConnection pulse;
    pa_stream* stream = nullptr;
    QByteArray device;
    PlayoutLevel level;
    // Underflows of the streams before this one (a device change opens a new one).
    std::uint64_t earlierUnderflows = 0;
    double frameMs = 0;
    int appliedMargin = 0;
    Clock::time_point lastWrite;
    Clock::time_point nextTry;
    int writesSinceReading = 0;
    GstClockTime reportedLatency = GST_CLOCK_TIME_NONE;
    std::atomic<guint32> ownLatencyEvent{GST_SEQNUM_INVALID};
    // The stream being opened ahead; the streaming thread waits for it before its first packet.
    std::future<void> opening;

    void waitForOpening();
    void play(GstBuffer* buffer);
    bool ensureStream(double packetMs);
    bool openStream(const char* deviceName);
    void closeStream();
    pa_buffer_attr attributes() const;
    void applyAttributes(double packetMs);
    void reportLatency();
    void onTimingUpdate(const pa_timing_info* timing);
};

pa_buffer_attr PulsePlayout::Private::attributes() const {
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // Playback starts (and restarts after an underflow) with a frame plus the margin in the buffer.
    attr.tlength = bytesFor(frameMs + appliedMargin);
    attr.prebuf = attr.tlength;
    attr.minreq = bytesFor(frameMs / 4);
    attr.fragsize = uint32_t(-1);
    return attr;
}

void PulsePlayout::Private::applyAttributes(double packetMs) {
    const int wantedMargin = margin.load();
    if (std::abs(packetMs - frameMs) < 1 && wantedMargin == appliedMargin)
        return;
    frameMs = packetMs;
    appliedMargin = wantedMargin;
    level.setMarginMs(appliedMargin);
    if (!stream)
        return;
    const pa_buffer_attr attr = attributes();
    if (pa_operation* operation = pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr))
        pa_operation_unref(operation);
}

bool PulsePlayout::Private::openStream(const char* deviceName) {
    stream = pulse.newCallStream();
    if (!stream)
        return false;
    pa_stream_set_underflow_callback(
        stream, [](pa_stream*, void* data) { static_cast<Private*>(data)->level.underflowed(); }, this);
    const pa_buffer_attr attr = attributes();
    if (pa_stream_connect_playback(stream, deviceName, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) ==
            0 &&
        pulse.waitUntilReady(stream, ConnectTimeoutMs))
        return true;
    closeStream();
    return false;
}

void PulsePlayout::Private::closeStream() {
    if (!stream)
        return;
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    PulseConnection::closeStream(stream);
    earlierUnderflows += level.underflows();
    level = PlayoutLevel();
    level.setMarginMs(appliedMargin);
    writesSinceReading = 0;
}

bool PulsePlayout::Private::ensureStream(double packetMs) {
    if (PulseConnection::keepStream(stream, requestedDevice, device, [this] { closeStream(); }))
        return true;
    if (Clock::now() < nextTry)
        return false;
    applyAttributes(packetMs);
    const bool opened = pulse.openOnDeviceOrDefault(
        device, ConnectTimeoutMs, [this](const char* deviceName) { return openStream(deviceName); });
    if (!opened) {
        qCWarning(lcMedia) << "call audio cannot be played:" << pulse.errorText();
        nextTry = Clock::now() + RetryAfter;
    }
    return opened;
}

void PulsePlayout::Private::waitForOpening() {
    if (opening.valid())
        opening.get();
}

void PulsePlayout::Private::play(GstBuffer* buffer) {
    waitForOpening();
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const double packetMs = double(map.size) / BytesPerMs;
    if (map.size >= SampleBytes && ensureStream(packetMs)) {
        pulse.dispatchPending();
        applyAttributes(packetMs);
        const auto now = Clock::now();
        const double sincePrevious = std::chrono::duration<double, std::milli>(now - lastWrite).count();
        lastWrite = now;
        const PlayoutLevel::Adjustment adjustment = level.beforeWrite(packetMs, sincePrevious);
        underflows.store(earlierUnderflows + level.underflows());
        reportLatency();
        const uint32_t drop = std::min<uint32_t>(bytesFor(adjustment.dropMs), map.size);
        uint32_t length = map.size - drop;
        if (adjustment.extraSamples < 0)
            length -= std::min<uint32_t>(length, SampleBytes);
        if (length > 0)
            pa_stream_write(stream, map.data + drop, length, nullptr, 0, PA_SEEK_RELATIVE);
        if (adjustment.extraSamples > 0)
            pa_stream_write(stream, map.data + map.size - SampleBytes, SampleBytes, nullptr, 0,
                            PA_SEEK_RELATIVE);
        if (++writesSinceReading == WritesPerReading) {
            writesSinceReading = 0;
            pa_operation* operation = pa_stream_update_timing_info(
                stream,
                [](pa_stream* stream, int success, void* data) {
                    if (success)
                        static_cast<Private*>(data)->onTimingUpdate(pa_stream_get_timing_info(stream));
                },
                this);
            if (operation)
                pa_operation_unref(operation);
        }
        pulse.dispatchPending();
    }
    gst_buffer_unmap(buffer, &map);
}

void PulsePlayout::Private::onTimingUpdate(const pa_timing_info* timing) {
    if (!timing || timing->write_index_corrupt || timing->read_index_corrupt)
        return;
    const double queuedMs = double(timing->write_index - timing->read_index) / BytesPerMs;
    level.levelAfterWrite(queuedMs, frameMs);
}

// The echo canceller's probe dates the far end's audio by its timestamp plus the latency the pipeline
// announces, and takes that for when the microphone hears it. Audio passes the probe just before it is
// written here (see stampArrivals()), and is heard once the server's buffer ahead of it has played: the sink
// announces that time itself, in place of the pipeline's figure, whenever it changes.
void PulsePlayout::Private::reportLatency() {
    // The level ahead of a new packet is kept at the margin (what a single reading shows varies with jitter),
    // but a packet that comes late finds less. Far-end audio that reaches the canceller a little early is
    // cancelled, a little late is not: the device's own latency is left out, and the figure is set a little
    // short of the margin, so that late packets still reach the canceller in time.
    const auto latency = GstClockTime(std::max(appliedMargin - LatencyShortfallMs, 0) * GST_MSECOND);
    if (latency == reportedLatency)
        return;
    reportedLatency = latency;
    GstEvent* event = gst_event_new_latency(latency);
    ownLatencyEvent = gst_event_get_seqnum(event);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_push_event(pad, event);
    gst_object_unref(pad);
}

PulsePlayout::PulsePlayout(const QString& deviceId)
    : d(std::make_unique<Private>()) {
    d->device = deviceId.toUtf8();
    d->sink = makeElement("appsink", "playback");
    if (!d->sink)
        return;
    gst_object_ref_sink(d->sink);
    GstCaps* caps = gst_caps_from_string(PulseConnection::CallCaps);
    g_object_set(d->sink, "caps", caps, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
        if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
            static_cast<Private*>(data)->play(gst_sample_get_buffer(sample));
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(d->sink), &callbacks, d.get(), nullptr);
    // The pipeline's own latency figure would undo the one this sink announces (see reportLatency()).
    GstPad* pad = gst_element_get_static_pad(d->sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            const bool foreignLatency =
                GST_EVENT_TYPE(event) == GST_EVENT_LATENCY &&
                gst_event_get_seqnum(event) != static_cast<Private*>(data)->ownLatencyEvent;
            return foreignLatency ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        },
        d.get(), nullptr);
    gst_object_unref(pad);
}

PulsePlayout::~PulsePlayout() {
    if (d->sink) {
        gst_element_set_state(d->sink, GST_STATE_NULL);
        gst_object_unref(d->sink);
    }
    d->waitForOpening();
    d->closeStream();
}

void PulsePlayout::stampArrivals(GstElement* upstream) {
    GstPad* pad = gst_element_get_static_pad(upstream, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo* info, gpointer element) {
            const GstClockTime now = runningTimeNow(static_cast<GstElement*>(element));
            GstEvent* segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
            if (GST_CLOCK_TIME_IS_VALID(now) && segmentEvent) {
                const GstSegment* segment = nullptr;
                gst_event_parse_segment(segmentEvent, &segment);
                GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
                GST_BUFFER_PTS(buffer) =
                    gst_segment_position_from_running_time(segment, GST_FORMAT_TIME, now);
                GST_PAD_PROBE_INFO_DATA(info) = buffer;
            }
            if (segmentEvent)
                gst_event_unref(segmentEvent);
            return GST_PAD_PROBE_OK;
        },
        upstream, nullptr);
    gst_object_unref(pad);
}

GstElement* PulsePlayout::element() const {
    return d->sink;
}

void PulsePlayout::openAhead() {
    d->opening = std::async(std::launch::async, [d = d.get()] { d->ensureStream(ExpectedPacketMs); });
}

void PulsePlayout::setDevice(const QString& deviceId) {
    d->requestedDevice.request(deviceId);
}

void PulsePlayout::setMarginMs(int marginMs) {
    d->margin = marginMs;
}

std::uint64_t PulsePlayout::underflows() const {
    return d->underflows.load();
}

} // namespace merovox::media
