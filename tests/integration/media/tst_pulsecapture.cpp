// The microphone source's timestamps, which the echo canceller takes as when the audio was captured: the test
// session's microphones hand audio over in 10 ms blocks, which fall differently against each 20 ms buffer.

#include <QtTest/QTest>
#include <gst/gst.h>
#include <media/gstreamer.h>
#include <media/pulsecapture.h>
#include <mutex>
#include <vector>

using namespace merovox::media;

namespace {

struct Stamp {
    GstClockTime pts;
    GstClockTime pushedAt;
};

class StampRecorder {
public:
    explicit StampRecorder(GstElement* source) : m_source(source) {
        GstPad* pad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &StampRecorder::onBuffer, this, nullptr);
        gst_object_unref(pad);
    }
    std::vector<Stamp> stamps() const {
        std::lock_guard lock(m_mutex);
        return m_stamps;
    }

private:
    static GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<StampRecorder*>(data);
        const GstClockTime now = runningTimeNow(self->m_source);
        std::lock_guard lock(self->m_mutex);
        self->m_stamps.push_back({GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)), now});
        return GST_PAD_PROBE_OK;
    }

    GstElement* m_source;
    mutable std::mutex m_mutex;
    std::vector<Stamp> m_stamps;
};

} // namespace

class PulseCaptureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ensureGStreamer(); }
    void stampsFollowTheSampleCount();
};

// Stamps 20 ms apart, as the samples are, rather than wherever in a block the buffer was completed, and never
// later than the audio could have been captured.
void PulseCaptureTest::stampsFollowTheSampleCount() {
    PulseCapture microphone(QString{});
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), microphone.element(), sink, nullptr);
    QVERIFY(gst_element_link(microphone.element(), sink));
    StampRecorder recorder(microphone.element());
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.stamps().size() >= 150, 10000);
    microphone.stop();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);

    // The first buffers come while the stream settles.
    const std::vector<Stamp> stamps = recorder.stamps();
    int steady = 0;
    int deltas = 0;
    for (size_t i = 10; i < stamps.size(); ++i) {
        QVERIFY(GST_CLOCK_TIME_IS_VALID(stamps[i].pts));
        QVERIFY2(stamps[i].pts + 20 * GST_MSECOND <= stamps[i].pushedAt, "a buffer stamped before its end came");
        const GstClockTimeDiff delta = GST_CLOCK_DIFF(stamps[i - 1].pts, stamps[i].pts);
        QVERIFY2(delta > 0 && delta < 40 * GST_MSECOND, qPrintable(QString::number(delta)));
        ++deltas;
        if (delta == 20 * GST_MSECOND)
            ++steady;
    }
    qInfo("%d of %d stamps exactly 20 ms after the one before", steady, deltas);
    QVERIFY(steady >= deltas * 9 / 10);
}

QTEST_GUILESS_MAIN(PulseCaptureTest)
#include "tst_pulsecapture.moc"
