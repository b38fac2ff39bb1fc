// The microphone source on the test session's virtual microphone: what it hands on after the chain behind it
// was held up. Its thread carries every buffer through the whole send chain, so a chain that stalls (an
// encoder being linked, a call not yet connected) stalls the reads; the server keeps what comes meanwhile.

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <gst/gst.h>
#include <media/gstreamer.h>
#include <media/pulsecapture.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace merovox::media;

namespace {

// Runs the source into a sink that holds up its thread once, at the given buffer, for the given time, and
// notes when each buffer arrived.
class HeldUpCapture {
public:
    HeldUpCapture(int holdAt, std::chrono::milliseconds hold)
        : m_holdAt(holdAt)
        , m_hold(hold) {
        m_pipeline = gst_pipeline_new(nullptr);
        GstElement* sink = makeElement("fakesink");
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), m_capture.element(), sink, nullptr);
        gst_element_link(m_capture.element(), sink);
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &HeldUpCapture::arrived, this, nullptr);
        gst_object_unref(pad);
        m_clock.start();
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~HeldUpCapture() {
        m_capture.stop();
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    // Arrival times (ms) of the buffers that came after the hold, once `count` of them have.
    std::vector<double> afterHold(int count) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            {
                std::lock_guard lock(m_mutex);
                if (int(m_arrivals.size()) >= m_holdAt + 1 + count)
                    return {m_arrivals.begin() + m_holdAt + 1, m_arrivals.begin() + m_holdAt + 1 + count};
            }
            QTest::qWait(20);
        }
        return {};
    }

private:
    static GstPadProbeReturn arrived(GstPad*, GstPadProbeInfo*, gpointer data) {
        auto* self = static_cast<HeldUpCapture*>(data);
        std::unique_lock lock(self->m_mutex);
        self->m_arrivals.push_back(double(self->m_clock.nsecsElapsed()) / 1e6);
        const bool hold = int(self->m_arrivals.size()) == self->m_holdAt + 1;
        lock.unlock();
        if (hold)
            std::this_thread::sleep_for(self->m_hold);
        return GST_PAD_PROBE_OK;
    }

    PulseCapture m_capture{QStringLiteral("merovox_mic")};
    const int m_holdAt;
    const std::chrono::milliseconds m_hold;
    GstElement* m_pipeline = nullptr;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    std::vector<double> m_arrivals;
};

} // namespace

class PulseCaptureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ensureGStreamer(); }

    // After a hold of 600 ms the source hands on at most 100 ms of what waited, and the buffers after that
    // come at the microphone's pace; the rest of what waited is gone, so the audio that follows is fresh.
    void letsTheOldestAudioGoAfterAHold() {
        HeldUpCapture capture(10, std::chrono::milliseconds(600));
        const std::vector<double> arrivals = capture.afterHold(15);
        QCOMPARE(int(arrivals.size()), 15);
        int burst = 1;
        while (burst < int(arrivals.size()) && arrivals[size_t(burst)] - arrivals[size_t(burst) - 1] < 5)
            ++burst;
        QVERIFY2(burst <= 100 / PulseCapture::BufferMs + 1,
                 qPrintable(QStringLiteral("%1 buffers came at once after the hold").arg(burst)));
        const double paced =
            (arrivals.back() - arrivals[size_t(burst)]) / double(arrivals.size() - 1 - size_t(burst));
        QVERIFY2(paced > PulseCapture::BufferMs * 0.7, qPrintable(QStringLiteral("%1 ms apart").arg(paced)));
    }
};

QTEST_GUILESS_MAIN(PulseCaptureTest)
#include "tst_pulsecapture.moc"
