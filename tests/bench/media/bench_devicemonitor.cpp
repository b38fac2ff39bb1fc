// What following the audio devices costs while the phone sits idle and other programs use the sound server:
// the heap in use after a run of device events (a speaker's volume changed over and over), per event.

#include "loopbackcall.h"

#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <malloc.h>
#include <media/mediaengine.h>

using namespace merovox::media;
using namespace merovox::media::testing;

namespace {

int events() {
    return qEnvironmentVariableIntValue("MEROVOX_BENCH_FULL") == 1 ? 2000 : 200;
}

size_t heapInUse() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

bool setVolume(const QString& sink, int percent) {
    return QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-sink-volume"), sink,
                                                       QStringLiteral("%1%").arg(percent)}) == 0;
}

// Changes the sink's volume `count` times, then lets the monitor take in what came.
bool stir(const QString& sink, int count) {
    for (int i = 0; i < count; ++i) {
        if (!setVolume(sink, i % 2 == 0 ? 60 : 70))
            return false;
    }
    QTest::qWait(500);
    return true;
}

} // namespace

class DeviceMonitorBenchmark : public QObject {
    Q_OBJECT

private slots:
    void heapPerDeviceEvent();
};

void DeviceMonitorBenchmark::heapPerDeviceEvent() {
    NullSink speaker(QStringLiteral("merovox_bench_stirred"), QStringLiteral("Bench-Stirred"));
    QVERIFY(speaker.loaded());
    MediaEngine engine;
    QVERIFY(stir(speaker.name(), 50));
    const size_t before = heapInUse();
    QVERIFY(stir(speaker.name(), events()));
    const size_t after = heapInUse();
    qInfo("heap in use after %d device events: %+lld bytes (%.1f bytes an event)", events(),
          qlonglong(after) - qlonglong(before), (double(after) - double(before)) / events());
}

QTEST_GUILESS_MAIN(DeviceMonitorBenchmark)
#include "bench_devicemonitor.moc"
