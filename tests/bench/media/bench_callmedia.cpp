// Call set-up and call cost figures of the media engine. Smoke mode by default; MEROVOX_BENCH_FULL=1 runs the
// full measurement (more rounds, a 60 s call). Medians are printed. The local STUN server maps every sender
// to a public address, as one behind a NAT would, so its answer shows as a server-reflexive candidate. Beside
// a call side's cost, the same audio chains joined by plain RTP (PlainRtpSide) show what any transport adds.

#include "baresipcall.h"
#include "loopbackcall.h"
#include "median.h"
#include "plainrtpside.h"
#include "stunresponder.h"
#include "tonemeter.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>

using namespace merovox::media;
using namespace merovox::media::testing;
using merovox::testing::median;

namespace {

bool fullRun() {
    return qEnvironmentVariableIntValue("MEROVOX_BENCH_FULL") == 1;
}

int rounds() {
    return fullRun() ? 15 : 3;
}

void report(const char* figure, double value, const char* unit) {
    qInfo("%s: median %.1f %s", figure, value, unit);
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A call's length when its cost is measured; MEROVOX_BENCH_SECONDS overrides it.
int cpuSeconds() {
    const int asked = qEnvironmentVariableIntValue("MEROVOX_BENCH_SECONDS");
    return asked > 0 ? asked : fullRun() ? 60 : 5;
}

// What each of `cpus` rose by over the same `seconds`, as what one of two call sides costs: half of it, in
// percent of one core. The event loop sleeps until the calls' own events come (QTest::qWait would wake every
// 10 ms to look).
std::vector<double> cpuPercentsOfOneSide(int seconds, const std::vector<std::function<double()>>& cpus) {
    std::vector<double> before;
    for (const auto& cpu : cpus)
        before.push_back(cpu());
    QElapsedTimer timer;
    timer.start();
    QEventLoop call;
    QTimer::singleShot(seconds * 1000, &call, &QEventLoop::quit);
    call.exec();
    const double elapsed = double(timer.elapsed()) / 1000;
    std::vector<double> percents;
    for (size_t i = 0; i < cpus.size(); ++i)
        percents.push_back((cpus[i]() - before[i]) / elapsed * 100 / 2);
    return percents;
}

double cpuPercentOfOneSide(int seconds, const std::function<double()>& cpu = processCpuSeconds) {
    return cpuPercentsOfOneSide(seconds, {cpu}).front();
}

// Proves that a call carries the 440 Hz microphone to `ears`. The meter goes before the measurement starts:
// it is no part of a call side's cost.
bool hears440Hz(const NullSink& ears) {
    ToneMeter heard(ears.monitor());
    return heard.waitForTone(440);
}

// The far side of a measured call speaks into this microphone (880 Hz). Were both sides to send the same pure
// tone, each canceller would take the other's tone, played on its speaker, for the echo of its own microphone
// and cancel that: the call would carry near silence, cheaper to code, and a third of the calls measured that
// way were not heard at all.
const QString FarMicrophone = QStringLiteral("merovox_mic_high");

MediaSettings callSettings(bool echoCancellation) {
    MediaSettings settings = loopbackSettings();
    settings.echoCancellation = echoCancellation;
    return settings;
}

// Two of our call sides on loopback, the far one playing into `ears`.
class OurCall {
public:
    explicit OurCall(bool echoCancellation)
        : m_near(callSettings(echoCancellation))
        , m_far(callSettings(echoCancellation)) {}

    // True once the call is up and heard at `ears`.
    bool start(const NullSink& ears) {
        m_far.selectAudioInput({{"deviceId", FarMicrophone}});
        if (!m_far.selectAudioOutput(ears.name()))
            return false;
        m_caller = m_near.createPeerConnection();
        m_callee = m_far.createPeerConnection();
        return negotiate(*m_caller, *m_callee) && hears440Hz(ears);
    }

private:
    MediaEngine m_near;
    MediaEngine m_far;
    std::unique_ptr<PeerConnection> m_caller;
    std::unique_ptr<PeerConnection> m_callee;
};

// What one side of our call costs over `seconds`, in percent of one core, or -1 when the call did not come up
// or was not heard.
double ourCallSide(const NullSink& ears, int seconds, bool echoCancellation = true) {
    OurCall call(echoCancellation);
    return call.start(ears) ? cpuPercentOfOneSide(seconds) : -1;
}

// Records two PulseAudio sources and finds click onsets. Samples are dated by when their buffer arrived (the
// last sample of a buffer was captured just then), not by the buffers' timestamps: a source that starts late
// shifts its timestamps, and the two tracks would no longer line up.
class OnsetRecorder {
public:
    OnsetRecorder(const QString& near, const QString& far) {
        const QByteArray description =
            "pulsesrc device=" + near.toUtf8() +
            " buffer-time=20000 latency-time=5000 ! audioconvert ! "
            "audio/x-raw,format=F32LE,channels=1,rate=48000 ! appsink name=near sync=false "
            "pulsesrc device=" +
            far.toUtf8() +
            " buffer-time=20000 latency-time=5000 ! audioconvert ! "
            "audio/x-raw,format=F32LE,channels=1,rate=48000 ! appsink name=far sync=false";
        m_pipeline = gst_parse_launch(description.constData(), nullptr);
        attach("near", &m_near);
        attach("far", &m_far);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~OnsetRecorder() {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    // Times (ns) at which a click starts: the signal rises above a threshold after at least 200 ms below
    // it. The threshold lies halfway (in dB) between the track's noise floor and its clicks, so that a
    // codec's gain or a quiet sink's hiss moves it along; empty when no click stands out of the noise.
    std::vector<double> onsets(bool near) const {
        std::lock_guard lock(m_mutex);
        const Track& track = near ? m_near : m_far;
        const std::optional<float> threshold = clickThreshold(track);
        if (!threshold)
            return {};
        std::vector<double> found;
        double quietSince = -1e18;
        for (const auto& [start, samples] : track) {
            for (size_t i = 0; i < samples.size(); ++i) {
                const double time = start + double(i) * 1e9 / 48000;
                if (std::abs(samples[i]) >= *threshold) {
                    if (time - quietSince >= 200e6)
                        found.push_back(time);
                    quietSince = 1e18;
                } else if (quietSince > time) {
                    quietSince = time;
                }
            }
        }
        return found;
    }

private:
    using Track = std::vector<std::pair<double, std::vector<float>>>;

    // Peaks of 1 ms blocks: the median is the noise floor (clicks fill a few percent of the time), a high
    // percentile the level of the clicks.
    static std::optional<float> clickThreshold(const Track& track) {
        constexpr size_t Block = 48;
        std::vector<float> peaks;
        for (const auto& [start, samples] : track) {
            for (size_t first = 0; first + Block <= samples.size(); first += Block) {
                float peak = 0;
                for (size_t i = first; i < first + Block; ++i)
                    peak = std::max(peak, std::abs(samples[i]));
                peaks.push_back(peak);
            }
        }
        if (peaks.size() < 1000)
            return std::nullopt;
        auto at = [&](double share) {
            auto nth = peaks.begin() + long(double(peaks.size() - 1) * share);
            std::nth_element(peaks.begin(), nth, peaks.end());
            return *nth;
        };
        // -80 dBFS stands for digital silence, which has no floor of its own.
        const float floor = std::max(at(0.5), 1e-4f);
        const float clicks = at(0.995);
        if (clicks < floor * 10)
            return std::nullopt;
        return std::sqrt(floor * clicks);
    }

    void attach(const char* name, Track* track) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(m_pipeline), name);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
            auto* target = static_cast<std::pair<OnsetRecorder*, Track*>*>(data);
            GstSample* sample = gst_app_sink_pull_sample(sink);
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto* samples = reinterpret_cast<const float*>(map.data);
                std::lock_guard lock(target->first->m_mutex);
                const size_t count = map.size / sizeof(float);
                const double arrived = double(g_get_monotonic_time()) * 1e3;
                target->second->emplace_back(arrived - double(count) * 1e9 / 48000,
                                             std::vector<float>(samples, samples + count));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(
            GST_APP_SINK(sink), &callbacks, new std::pair<OnsetRecorder*, Track*>(this, track),
            [](gpointer data) { delete static_cast<std::pair<OnsetRecorder*, Track*>*>(data); });
        gst_object_unref(sink);
    }

    GstElement* m_pipeline = nullptr;
    mutable std::mutex m_mutex;
    Track m_near;
    Track m_far;
};

} // namespace

class CallMediaBenchmark : public QObject {
    Q_OBJECT

private slots:
    void offerReadiness_data();
    void offerReadiness();
    void answerToFirstAudio();
    void answerToAudioHeard_data();
    void answerToAudioHeard();
    void cpuOfOneCallSide();
    void cpuOfPlainRtpSide();
    void cpuAgainstBaresip();
    void mouthToEar();
};

void CallMediaBenchmark::offerReadiness_data() {
    QTest::addColumn<int>("stun");
    QTest::newRow("no STUN server") << 0;
    QTest::newRow("reachable STUN server") << 1;
    QTest::newRow("unreachable STUN server") << 2;
}

void CallMediaBenchmark::offerReadiness() {
    QFETCH(int, stun);
    std::unique_ptr<StunResponder> server;
    MediaSettings settings = loopbackSettings();
    if (stun) {
        server = std::make_unique<StunResponder>(stun == 1);
        settings.stunServer = server->uri();
    }
    MediaEngine engine(settings);
    std::vector<double> times;
    for (int round = 0; round < rounds() + 1; ++round) {
        auto connection = engine.createPeerConnection();
        QElapsedTimer timer;
        bool ready = false;
        QString sdp;
        timer.start();
        connection->createOffer([&](const PeerConnection::Description& offer) {
            ready = true;
            sdp = offer.sdp;
        });
        QVERIFY(QTest::qWaitFor([&] { return ready; }, 5000));
        QVERIFY(sdp.contains(QStringLiteral("a=candidate:")));
        if (server && stun == 1)
            QVERIFY2(sdp.contains(server->publicAddress().toString() + QStringLiteral(" ")) &&
                         sdp.contains(QStringLiteral("typ srflx")),
                     "the offer lacks the server-reflexive candidate");
        // The first round also pays for the DTLS certificate; leave it out.
        if (round > 0)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double result = median(times);
    report(QTest::currentDataTag(), result, "ms to an offer with candidates");
}

void CallMediaBenchmark::answerToFirstAudio() {
    MediaEngine engineA(loopbackSettings());
    MediaEngine engineB(loopbackSettings());
    std::vector<double> times;
    for (int round = 0; round < rounds(); ++round) {
        auto a = engineA.createPeerConnection();
        auto b = engineB.createPeerConnection();
        QString answer;
        a->createOffer([&](const PeerConnection::Description& offer) {
            b->setRemoteDescription(PeerConnection::SdpType::Offer, offer.sdp, [&](const QString&) {
                b->createAnswer([&](const PeerConnection::Description& made) { answer = made.sdp; });
            });
        });
        QVERIFY(QTest::qWaitFor([&] { return !answer.isEmpty(); }, 5000));
        QSignalSpy heard(a.get(), &PeerConnection::remoteAudioStarted);
        QElapsedTimer timer;
        timer.start();
        a->setRemoteDescription(PeerConnection::SdpType::Answer, answer, [](const QString&) {});
        QVERIFY(heard.wait(5000));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double result = median(times);
    report("answer to first decoded audio", result, "ms");
}

void CallMediaBenchmark::answerToAudioHeard_data() {
    QTest::addColumn<bool>("echo");
    QTest::newRow("own voice back from an echoing far end") << true;
    QTest::newRow("the far end's tone") << false;
}

// From the answer reaching the caller to a tone heard on the caller's speaker, judged over 100 ms windows
// like the end-to-end figures: either the caller's own 440 Hz sent back by a far end that plays what it hears
// into its own microphone (the Echo bot's set-up, so the sound crosses both sides' paths), or the far end's
// 880 Hz. Set-up (ICE, DTLS), the first packets and the playout as a caller meets them, without signalling.
void CallMediaBenchmark::answerToAudioHeard() {
    QFETCH(bool, echo);
    NullSink ears(QStringLiteral("merovox_bench_ears"), QStringLiteral("Bench-Ears"));
    NullSink farSpeaker(QStringLiteral("merovox_bench_far"), QStringLiteral("Bench-Far-Speaker"));
    const RemappedSource farMicrophone(farSpeaker.monitor(), farSpeaker.name() + QStringLiteral("_mic"));
    const ToneMeter heard(ears.monitor());
    // Keeps the far end's speaker rendering in short blocks, as the bots' readers do.
    const ToneMeter farReader(farSpeaker.monitor());
    QVERIFY(heard.waitUntilRecording() && farReader.waitUntilRecording());

    MediaSettings farSettings = loopbackSettings();
    farSettings.echoCancellation = false;
    MediaEngine engineA(loopbackSettings());
    MediaEngine engineB(farSettings);
    QVERIFY(engineA.selectAudioOutput(ears.name()));
    QVERIFY(engineB.selectAudioOutput(farSpeaker.name()));
    const QString farInput = echo ? farMicrophone.name() : FarMicrophone;
    QVERIFY(engineB.getUserMedia({{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", farInput}}}}}})
                ->audioDeviceId() == farInput);
    const double frequency = echo ? 440 : 880;

    std::vector<double> times;
    for (int round = 0; round < rounds(); ++round) {
        QVERIFY(heard.waitForAbsence(frequency));
        auto a = engineA.createPeerConnection();
        auto b = engineB.createPeerConnection();
        QString answer;
        a->createOffer([&](const PeerConnection::Description& offer) {
            b->setRemoteDescription(PeerConnection::SdpType::Offer, offer.sdp, [&](const QString&) {
                b->createAnswer([&](const PeerConnection::Description& made) { answer = made.sdp; });
            });
        });
        QVERIFY(QTest::qWaitFor([&] { return !answer.isEmpty(); }, 5000));
        QElapsedTimer timer;
        timer.start();
        a->setRemoteDescription(PeerConnection::SdpType::Answer, answer, [](const QString&) {});
        QVERIFY(heard.waitForTone(frequency));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report(QTest::currentDataTag(), median(times), "ms from the answer to the tone heard");
}

void CallMediaBenchmark::cpuOfOneCallSide() {
    const int seconds = cpuSeconds();
    NullSink ears(QStringLiteral("merovox_bench_ears"), QStringLiteral("Bench-Ears"));
    const double cost = ourCallSide(ears, seconds);
    QVERIFY2(cost >= 0, "the call was not heard");
    qInfo("one call side over %d s: %.2f %% of one core (Opus 48 kHz mono, echo cancellation on)", seconds,
          cost);
}

void CallMediaBenchmark::cpuOfPlainRtpSide() {
    NullSink ears(QStringLiteral("merovox_bench_ears"), QStringLiteral("Bench-Ears"));
    PlainRtpSide a(QStringLiteral("plain-rtp-probe-a"), QString(), QString());
    PlainRtpSide b(QStringLiteral("plain-rtp-probe-b"), FarMicrophone, ears.name());
    QVERIFY(a.start(b.receivePort()));
    QVERIFY(b.start(a.receivePort()));
    QVERIFY(hears440Hz(ears));
    qInfo("the same audio work over plain RTP, over %d s: %.2f %% of one core per side", cpuSeconds(),
          cpuPercentOfOneSide(cpuSeconds()));
}

// Our call side (with echo cancellation and without) and baresip's in interleaved rounds on the same devices,
// each proved heard at the far end before it is measured; the ratios of the medians are the figures. Rounds
// taken one after the other spread by up to a third with the machine's own drift, so pairs of calls, one of
// each kind, are also measured at once, over the same window, where no drift can favour either.
void CallMediaBenchmark::cpuAgainstBaresip() {
    if (!BaresipCall::available())
        QSKIP("baresip and its PulseAudio module are not installed");
    const int seconds = cpuSeconds();
    NullSink ears(QStringLiteral("merovox_bench_ears"), QStringLiteral("Bench-Ears"));
    enum Kind { Ours, OursWithoutCancelling, Baresip, Kinds };
    const char* names[Kinds] = {"ours", "ours without echo cancellation", "baresip"};
    std::vector<double> figures[Kinds];
    const int sets = fullRun() ? 5 : 1;
    for (int set = 0; set < sets; ++set) {
        // Who goes first turns with every set, so that no kind always runs after the same one's teardown.
        for (int turn = 0; turn < Kinds; ++turn) {
            const Kind kind = Kind((set + turn) % Kinds);
            double cost = -1;
            if (kind == Baresip) {
                BaresipCall call(ears.name());
                QVERIFY2(call.start(), "the baresip call was not established");
                QVERIFY(hears440Hz(ears));
                cost = cpuPercentOfOneSide(seconds, [&call] { return call.cpuSeconds(); });
            } else {
                cost = ourCallSide(ears, seconds, kind == Ours);
                QVERIFY2(cost >= 0, "our call was not heard");
            }
            figures[kind].push_back(cost);
            qInfo("set %d, %s: %.2f %% of one core", set + 1, names[kind], cost);
        }
    }
    const double theirs = median(figures[Baresip]);
    qInfo("one call side over %d s rounds, median of %d: ours %.2f %% of one core (echo cancellation on), "
          "baresip %.2f %% (none): ratio %.2f; ours without echo cancellation %.2f %%: ratio %.2f",
          seconds, sets, median(figures[Ours]), theirs, median(figures[Ours]) / theirs,
          median(figures[OursWithoutCancelling]), median(figures[OursWithoutCancelling]) / theirs);

    NullSink theirEars(QStringLiteral("merovox_bench_baresip_ears"), QStringLiteral("Bench-Baresip-Ears"));
    std::vector<double> ratios;
    for (int pair = 0; pair < sets; ++pair) {
        OurCall ours(true);
        QVERIFY2(ours.start(ears), "our call was not heard");
        BaresipCall baresip(theirEars.name());
        QVERIFY2(baresip.start(), "the baresip call was not established");
        QVERIFY(hears440Hz(theirEars));
        const std::vector<double> costs =
            cpuPercentsOfOneSide(seconds, {processCpuSeconds, [&baresip] { return baresip.cpuSeconds(); }});
        ratios.push_back(costs[0] / costs[1]);
        qInfo("pair %d at once: ours %.2f %% of one core, baresip %.2f %%: ratio %.2f", pair + 1, costs[0],
              costs[1], ratios.back());
    }
    qInfo("one call side over %d s, ours and baresip's at once, median of %d pairs: ratio %.2f (%.2f-%.2f)",
          seconds, sets, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
          *std::max_element(ratios.begin(), ratios.end()));
}

void CallMediaBenchmark::mouthToEar() {
    NullSink mouth(QStringLiteral("merovox_mouth"), QStringLiteral("Test-Mouth"));
    const RemappedSource mic(mouth.monitor(), mouth.name() + QStringLiteral("_mic"));
    const QString micName = mic.name();

    NullSink ear(QStringLiteral("merovox_ear"), QStringLiteral("Test-Ear"));
    MediaEngine engineA(loopbackSettings());
    MediaEngine engineB(loopbackSettings());
    QVERIFY(engineA.getUserMedia({{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", micName}}}}}})
                ->audioDeviceId() == micName);
    QVERIFY(engineB.selectAudioOutput(ear.name()));
    auto a = engineA.createPeerConnection();
    auto b = engineB.createPeerConnection();
    b->setMuted(true);
    QSignalSpy heard(b.get(), &PeerConnection::remoteAudioStarted);
    QVERIFY(negotiate(*a, *b));
    QVERIFY(!heard.isEmpty() || heard.wait(5000));

    OnsetRecorder recorder(mouth.monitor(), ear.monitor());
    const QByteArray clicks = "audiotestsrc wave=ticks tick-interval=600000000 volume=0.8 is-live=true ! "
                              "audio/x-raw,rate=48000,channels=1 ! pulsesink device=" +
                              mouth.name().toUtf8() + " buffer-time=20000 latency-time=5000";
    GstElement* source = gst_parse_launch(clicks.constData(), nullptr);
    gst_element_set_state(source, GST_STATE_PLAYING);
    QTest::qWait((rounds() + 2) * 600 + 500);
    gst_element_set_state(source, GST_STATE_NULL);
    gst_object_unref(source);
    QTest::qWait(300);

    const auto spoken = recorder.onsets(true);
    const auto arrived = recorder.onsets(false);
    std::vector<double> delays;
    for (double click : spoken) {
        const auto next = std::lower_bound(arrived.begin(), arrived.end(), click);
        if (next != arrived.end() && *next - click < 550e6)
            delays.push_back((*next - click) / 1e6);
    }
    QVERIFY2(!delays.empty(), "no click crossed the call");
    const double result = median(delays);
    report("mouth to ear", result, "ms");

    // A shorter delay is no gain if the playout buffer now runs dry or packets come too late for it.
    std::optional<merovox::telephony::CallStats> stats;
    b->getStats([&stats](const merovox::telephony::CallStats& read) { stats = read; });
    QVERIFY(QTest::qWaitFor([&] { return stats.has_value(); }, 5000));
    qInfo("at the ear: %llu gaps in the audio played, %lld packets lost, jitter %.1f ms",
          static_cast<unsigned long long>(b->playoutGaps()),
          static_cast<long long>(stats->packetsLost.value_or(0)), stats->jitterMs.value_or(0));
}

int main(int argc, char** argv) {
    // A full run's comparison with baresip (ten 60 s calls) outlasts QtTest's five minutes per function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(30 * 60 * 1000));
    QCoreApplication application(argc, argv);
    CallMediaBenchmark benchmark;
    return QTest::qExec(&benchmark, argc, argv);
}
#include "bench_callmedia.moc"
