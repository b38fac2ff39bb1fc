/*
 * Replays timed event scripts against GatheringWait on a manual clock and checks when it reports
 * the local description as ready. Each step first moves the clock to its time, which lets a wait
 * that ends in between fire, and then calls the matching method. The callback notes the clock's
 * time, so a row expects the moment of the deadline itself, not the moment of the next event. No
 * real time passes.
 */
#include <QtTest/QTest>
#include <media/gatheringwait.h>
#include <telephony/testing/manualclock.h>

using merovox::media::GatheringWait;
using merovox::telephony::testing::ManualClock;

namespace {

constexpr int CandidateWaitMs = 500;
constexpr int GatheringTimeoutMs = 3000;

} // namespace

// Scripts of what webrtcbin reports ("<event>@<ms>", in time order) and when the description is ready.
class GatheringWaitTest : public QObject {
    Q_OBJECT

private slots:
    void readyWhen_data();
    void readyWhen();
};

void GatheringWaitTest::readyWhen_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("readyAt"); // -1: never

    QTest::newRow("gathering completes before the local description is set")
        << "begin@0 setting@0 complete@10 local@20" << 20;
    QTest::newRow("gathering completes after it is set") << "begin@0 setting@0 local@20 complete@100" << 100;
    // The wait runs from the candidate at 10, so it ends at 10 + 500 = 510. The one at 400 must
    // not start it again, which would give 900.
    QTest::newRow("the first candidate starts the wait")
        << "begin@0 setting@0 local@5 candidate@10 candidate@400" << 10 + CandidateWaitMs;
    // The candidate wait ends at 501 with no description set yet, so readiness is held back until
    // 700.
    QTest::newRow("a candidate wait over before the local description is set")
        << "begin@0 setting@0 candidate@1 local@700" << 700;
    // The cut-off counts from the moment the description is set: 5 + 3000 = 3005, not 3000 from
    // begin.
    QTest::newRow("no candidate at all") << "begin@0 setting@0 local@5" << 5 + GatheringTimeoutMs;
    QTest::newRow("stopped: the description failed")
        << "begin@0 setting@0 local@5 candidate@10 stop@20" << -1;
    QTest::newRow("not asked: candidates alone make nothing ready") << "candidate@0 complete@10" << -1;
    QTest::newRow("complete gathering serves the next description at once")
        << "begin@0 setting@0 complete@10 local@20 begin@1000 setting@1000 local@1010" << 1010;
    // Gathering that never completes (a host with loopback only): a re-offer must not wait for the cut-off.
    QTest::newRow("a re-offer after the candidate wait leaves at once")
        << "begin@0 setting@0 local@5 candidate@10 begin@2000 setting@2000 local@2010" << 2010;
    // The first description is ready at 3005 through the cut-off; the second must not wait another
    // 3000 ms.
    QTest::newRow("a re-offer after a description that found no candidate leaves at once")
        << "begin@0 setting@0 local@5 begin@5000 setting@5000 local@5010" << 5010;
}

void GatheringWaitTest::readyWhen() {
    QFETCH(QString, script);
    QFETCH(int, readyAt);
    // Declared before the wait, as is the list, so that both outlive it: its callback refers to
    // them.
    ManualClock clock;
    QList<qint64> ready;
    GatheringWait wait(clock, CandidateWaitMs, GatheringTimeoutMs, [&] { ready.append(clock.now()); });
    for (const QString& step : script.split(u' ')) {
        const QStringList parts = step.split(u'@');
        // Script times are absolute and the clock takes a difference: going from 10 to 400
        // advances it by 390. Steps therefore have to be in time order.
        clock.advance(parts[1].toInt() - clock.now());
        const QString event = parts[0];
        if (event == u"begin")
            wait.begin();
        else if (event == u"setting")
            wait.settingLocal();
        else if (event == u"local")
            wait.localSet();
        else if (event == u"candidate")
            wait.candidateFound();
        else if (event == u"complete")
            wait.gatheringComplete();
        else if (event == u"stop")
            wait.stop();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    // Longer than both waits, so whatever is still pending fires now, and a row with -1 shows that
    // nothing was left running.
    clock.advance(10'000);
    // The first description of a script is the one that counts; a later one (the last row) must come at once.
    if (readyAt < 0) {
        QVERIFY(ready.isEmpty());
    } else {
        QVERIFY(!ready.isEmpty());
        // With two descriptions in a script this is the time of the second.
        QCOMPARE(ready.last(), readyAt);
        // One callback for each begin: a wait that fires twice for the same description fails here
        // even if its last time is right.
        QCOMPARE(ready.size(), script.count(QLatin1String("begin")));
    }
}

QTEST_GUILESS_MAIN(GatheringWaitTest)
#include "tst_gatheringwait.moc"
