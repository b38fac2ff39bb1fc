// What a call or a sound leaves behind once it ends: no GStreamer object it made may stay alive, no thread it
// started may keep running. GStreamer's leaks tracer lists the objects made and not yet freed while a
// scenario runs again; its first run made what GStreamer keeps for good (the system clock, caps, pad
// templates).

#include "loopbackcall.h"
#include "wavfile.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gst/gst.h>
#include <map>
#include <media/soundplayer.h>
#include <string>

using namespace merovox::media;
using namespace merovox::media::testing;

namespace {

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The GStreamer objects made since start() and not freed yet, as "type × count"; needs GStreamer's leaks
// tracer (GST_TRACERS=leaks).
class LiveObjects {
public:
    LiveObjects() {
        GList* tracers = gst_tracing_get_active_tracers();
        for (GList* item = tracers; item; item = item->next) {
            if (!m_tracer && g_strcmp0(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") == 0)
                m_tracer = GST_TRACER(gst_object_ref(item->data));
        }
        g_list_free_full(tracers, gst_object_unref);
    }
    ~LiveObjects() {
        if (m_tracer)
            gst_object_unref(m_tracer);
    }

    bool available() const { return m_tracer != nullptr; }

    void start() {
        g_signal_emit_by_name(m_tracer, "activity-stop-tracking");
        g_signal_emit_by_name(m_tracer, "activity-start-tracking");
        m_objects.clear();
    }

    QStringList sinceStart() {
        GstStructure* checkpoint = nullptr;
        g_signal_emit_by_name(m_tracer, "activity-get-checkpoint", &checkpoint);
        // Both lists hold every object made or freed since the last checkpoint, an object made and freed in
        // between in each. Objects from before the start are not counted when they go.
        forEachObject(checkpoint, "objects-created-list", [&](const char* address, const char* type) {
            auto& [lastType, count] = m_objects[address];
            lastType = type;
            ++count;
        });
        forEachObject(checkpoint, "objects-removed-list", [&](const char* address, const char*) {
            const auto made = m_objects.find(address);
            if (made != m_objects.end() && --made->second.second == 0)
                m_objects.erase(made);
        });
        gst_structure_free(checkpoint);

        std::map<QString, int> counts;
        for (const auto& [address, object] : m_objects)
            ++counts[QString::fromStdString(object.first)];
        QStringList alive;
        for (const auto& [type, count] : counts)
            alive << QStringLiteral("%1 × %2").arg(type).arg(count);
        return alive;
    }

private:
    template <typename Visit>
    static void forEachObject(const GstStructure* checkpoint, const char* list, Visit visit) {
        const GValue* objects = gst_structure_get_value(checkpoint, list);
        for (guint i = 0; objects && i < gst_value_list_get_size(objects); ++i) {
            const GstStructure* object = gst_value_get_structure(gst_value_list_get_value(objects, i));
            visit(gst_structure_get_string(object, "address"), gst_structure_get_string(object, "type-name"));
        }
    }

    GstTracer* m_tracer = nullptr;
    std::map<std::string, std::pair<std::string, int>> m_objects; // address → type name, times made
};

enum class CallEnd { Answered, OnHoldDuringATone, BeforeTheAnswer, WhileGathering };

} // namespace

class TeardownTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void endedCallLeavesNothingBehind_data();
    void endedCallLeavesNothingBehind();
    void stoppedSoundLeavesNothingBehind();

private:
    void call(CallEnd end);
    // Runs `scenario` once to warm up, then twice more, and checks that those two runs left nothing behind.
    void expectNothingLeftBy(const std::function<void()>& scenario);

    std::unique_ptr<NullSink> m_ears;
    std::unique_ptr<MediaEngine> m_engineA;
    std::unique_ptr<MediaEngine> m_engineB;
    std::unique_ptr<LiveObjects> m_live;
    QTemporaryDir m_dir;
};

void TeardownTest::initTestCase() {
    // Before GStreamer starts: the tracer is chosen when it initialises. Elements, pads, buses, clocks and
    // the like are followed; buffers, caps, events and queries live and die with the elements that hold them.
    qputenv("GST_TRACERS", "leaks(filters=GstObject)");
    m_ears =
        std::make_unique<NullSink>(QStringLiteral("merovox_teardown_ears"), QStringLiteral("Teardown-Ears"));
    m_engineA = std::make_unique<MediaEngine>(loopbackSettings());
    m_engineB = std::make_unique<MediaEngine>(loopbackSettings());
    QVERIFY(m_engineA->selectAudioOutput(m_ears->name()));
    QVERIFY(m_engineB->selectAudioOutput(m_ears->name()));
    m_live = std::make_unique<LiveObjects>();
    QVERIFY2(m_live->available(), "GStreamer's leaks tracer is not installed");
    QVERIFY(m_dir.isValid());
}

void TeardownTest::expectNothingLeftBy(const std::function<void()>& scenario) {
    scenario();
    if (QTest::currentTestFailed())
        return;
    const int threads = threadCount();
    m_live->start();
    for (int round = 0; round < 2 && !QTest::currentTestFailed(); ++round)
        scenario();
    if (QTest::currentTestFailed())
        return;
    QStringList alive;
    QTRY_VERIFY2_WITH_TIMEOUT((alive = m_live->sinceStart()).isEmpty(),
                              qPrintable(QStringLiteral("still alive: ") + alive.join(QStringLiteral(", "))),
                              5000);
    // Idle threads of GLib's shared pool may outlive a call, for at most its 15 s idle time.
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threads, 20000);
}

void TeardownTest::call(CallEnd end) {
    auto a = m_engineA->createPeerConnection();
    auto b = m_engineB->createPeerConnection();
    switch (end) {
    case CallEnd::WhileGathering:
        a->createOffer([](const PeerConnection::Description&) {});
        return;
    case CallEnd::BeforeTheAnswer: {
        bool offered = false;
        a->createOffer([&](const PeerConnection::Description&) { offered = true; });
        QTRY_VERIFY(offered);
        return;
    }
    case CallEnd::Answered:
    case CallEnd::OnHoldDuringATone: {
        QSignalSpy heard(a.get(), &PeerConnection::remoteAudioStarted);
        QVERIFY(negotiate(*a, *b));
        // Audio may already have started while the call was negotiated.
        QVERIFY(!heard.isEmpty() || heard.wait(5000));
        if (end == CallEnd::OnHoldDuringATone) {
            a->setDirection(MediaDirection::SendOnly);
            QVERIFY(negotiate(*a, *b));
            QVERIFY(a->sendTone(u'5', 500));
            QTest::qWait(100);
        }
        return;
    }
    }
}

void TeardownTest::endedCallLeavesNothingBehind_data() {
    QTest::addColumn<CallEnd>("end");
    QTest::newRow("answered call") << CallEnd::Answered;
    QTest::newRow("held call in the middle of a tone") << CallEnd::OnHoldDuringATone;
    QTest::newRow("offer never answered") << CallEnd::BeforeTheAnswer;
    QTest::newRow("offer still gathering candidates") << CallEnd::WhileGathering;
}

void TeardownTest::endedCallLeavesNothingBehind() {
    QFETCH(CallEnd, end);
    expectNothingLeftBy([&] { call(end); });
}

void TeardownTest::stoppedSoundLeavesNothingBehind() {
    const QString ring = m_dir.filePath(QStringLiteral("ring.wav"));
    QVERIFY(writeToneWav(ring, 660, 0.3));
    expectNothingLeftBy([&] {
        SoundPlayer player;
        player.setAudioOutput(m_ears->name());
        QSignalSpy finished(&player, &SoundPlayer::finished);
        QVERIFY(player.play(ring, false));
        QVERIFY(finished.wait(3000));
        QVERIFY(player.play(ring, true));
        QTest::qWait(500);
        player.stop();
    });
}

QTEST_GUILESS_MAIN(TeardownTest)
#include "tst_teardown.moc"
