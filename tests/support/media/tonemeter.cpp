/*
 * Listens to a PulseAudio source through a GStreamer pipeline and answers questions about the most
 * recent sound. The pipeline's streaming thread appends samples to a buffer, while the test's
 * thread copies windows from its end; a mutex guards both. The waiting methods repeat such
 * measurements until one fits or time runs out.
 */
#include "tonemeter.h"

#include "goertzel.h"

#include <QtTest/QTest>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <mutex>

namespace merovox::media::testing {

struct ToneMeter::Private {
    // The longest window anyone asks about is a few seconds: a meter that lives through a long test keeps
    // the last ten to twenty seconds, not all it heard.
    static constexpr size_t KeptSamples = size_t(SampleRate) * 10;

    GstElement* pipeline = nullptr;
    mutable std::mutex mutex;
    std::vector<float> recorded;

    void record(const float* samples, size_t count) {
        std::lock_guard lock(mutex);
        recorded.insert(recorded.end(), samples, samples + count);
        // Trimming starts only past 320000 samples and keeps the newest 160000, so the costly move
        // happens about once in ten seconds rather than with every buffer.
        if (recorded.size() > 2 * KeptSamples)
            recorded.erase(recorded.begin(), recorded.end() - long(KeptSamples));
    }

    std::vector<float> last(int windowMs) const {
        // At 16000 samples a second, 100 ms is 1600 samples. A shorter recording gives an empty
        // window, which callers read as "not enough yet". Returning a copy keeps the lock off the
        // calculations.
        const size_t count = size_t(SampleRate) * windowMs / 1000;
        std::lock_guard lock(mutex);
        if (recorded.size() < count)
            return {};
        return {recorded.end() - long(count), recorded.end()};
    }
};

ToneMeter::ToneMeter(const QString& source)
    : d(std::make_unique<Private>()) {
    gst_init(nullptr, nullptr);
    // Whatever the source delivers is converted to mono 32-bit floats at the rate SampleRate
    // names, which record() and the tone calculation rely on. With sync=false samples arrive
    // without waiting for the pipeline clock.
    const QByteArray description =
        "pulsesrc device=" + source.toUtf8() +
        " buffer-time=40000 latency-time=10000 ! audioconvert ! audioresample ! "
        "audio/x-raw,format=F32LE,channels=1,rate=16000 ! appsink name=sink sync=false";
    d->pipeline = gst_parse_launch(description.constData(), nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(d->pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    // Runs on the streaming thread. The pulled sample belongs to this callback, which must release
    // it.
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
        auto* d = static_cast<Private*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            d->record(reinterpret_cast<const float*>(map.data), map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, d.get(), nullptr);
    gst_object_unref(sink);
    gst_element_set_state(d->pipeline, GST_STATE_PLAYING);
    // Sounds that play once must not start before the meter listens.
    if (!waitUntilRecording(100))
        qWarning() << "tone meter: nothing recorded from" << source;
}

ToneMeter::~ToneMeter() {
    // Stopping comes first: the callback holds a plain pointer to the private data, which must
    // outlive the streaming thread.
    gst_element_set_state(d->pipeline, GST_STATE_NULL);
    gst_object_unref(d->pipeline);
}

double ToneMeter::toneShare(double frequency, int windowMs) const {
    const auto window = d->last(windowMs);
    return testing::toneShare(window, SampleRate, frequency);
}

double ToneMeter::level(int windowMs) const {
    return rms(d->last(windowMs));
}

bool ToneMeter::waitForTone(double frequency, int timeoutMs) const {
    // The share is relative, so a barely audible tone could score near 1; the level condition
    // rules that out.
    return QTest::qWaitFor([&] { return toneShare(frequency) > 0.5 && level() > 0.01; }, timeoutMs);
}

bool ToneMeter::waitForAbsence(double frequency, int timeoutMs) const {
    return QTest::qWaitFor(
        [&] {
            const auto window = d->last(300);
            // An empty window has a level of 0 and would pass for quiet, so it is excluded first.
            // Other sounds may continue as long as the tone's share stays below 0.05.
            return !window.empty() &&
                   (rms(window) < 0.003 || testing::toneShare(window, SampleRate, frequency) < 0.05);
        },
        timeoutMs);
}

bool ToneMeter::waitUntilRecording(int ms, int timeoutMs) const {
    return QTest::qWaitFor([&] { return !d->last(ms).empty(); }, timeoutMs);
}

} // namespace merovox::media::testing
