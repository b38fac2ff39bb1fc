/*
 * Runs series of jitter buffer reports through JitterBufferDepth and checks the depth it ends at.
 * New late packets and jitter push the depth up, quiet reports let it shrink step by step, and the
 * configured minimum and the maximum bound it. The late count is a running total, so a report
 * counts as quiet when its total equals the one before, not when it is zero.
 */
#include <QtTest/QTest>
#include <media/jitterbufferdepth.h>

using namespace merovox::media;
using Report = JitterBufferDepth::Report;
using Reports = QList<Report>;
Q_DECLARE_METATYPE(Reports)

namespace {

// `count` reports in a row, with running totals as the jitter buffer gives them.
Reports repeated(int count, std::uint64_t late, double jitterMs) {
    // Round brackets make `count` copies of the one report.
    return Reports(count, Report{late, jitterMs});
}

} // namespace

class JitterBufferDepthTest : public QObject {
    Q_OBJECT

private slots:
    void follows_data();
    void follows();
};

void JitterBufferDepthTest::follows_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<int>("depth");

    const int quiet = JitterBufferDepth::QuietReportsBeforeShrinking;
    // A first report without late packets: the call's set-up is over.
    const Reports setUp = repeated(1, 0, 1);
    // The call starts one step above the minimum, at 30; a first report without late packets
    // brings it to 20.
    QTest::newRow("a quiet set-up takes the starting step off") << 20 << setUp << 20;
    // The total rises from 0 to 1 in the first report, taking 30 to 40. The second repeats the
    // total, so it adds nothing.
    QTest::newRow("late packets during set-up keep the starting step") << 20 << repeated(2, 1, 1) << 40;
    QTest::newRow("a quiet network keeps the minimum") << 20 << repeated(40, 0, 2) << 20;
    QTest::newRow("a late packet deepens by one step") << 20 << repeated(1, 0, 1) + repeated(1, 1, 1) << 30;
    // The rows fit three times the jitter, taken to a whole step of 10: 15 gives 45 and so 50, 10
    // gives 30, 30 gives 90.
    QTest::newRow("jitter sets the depth at once") << 20 << repeated(1, 0, 15) << 50;
    QTest::newRow("late packets and jitter: the deeper wins") << 20 << repeated(1, 1, 30) << 90;
    Reports worsening;
    // Each report brings one new late packet, which would add up far past the maximum. Jitter of 5
    // is too small to matter here.
    for (std::uint64_t late = 1; late <= 20; ++late)
        worsening.append(Report{late, 5});
    QTest::newRow("never deeper than the maximum") << 20 << worsening << JitterBufferDepth::MaximumMs;
    QTest::newRow("a quiet half minute takes one step off")
        << 20 << setUp + repeated(1, 1, 1) + repeated(quiet, 1, 1) << 20;
    QTest::newRow("not before the half minute")
        << 20 << setUp + repeated(1, 1, 1) + repeated(quiet - 1, 1, 1) << 30;
    // Three late packets take the depth from 20 to 50, and one quiet span takes back 10 of that,
    // not all 30.
    QTest::newRow("one step per quiet half minute")
        << 20 << setUp + repeated(1, 1, 1) + repeated(1, 2, 1) + repeated(1, 3, 1) + repeated(quiet, 3, 1)
        << 40;
    QTest::newRow("kept while the jitter needs it") << 20 << repeated(3 * quiet, 0, 10) << 30;
    // Starts at 40 and goes to 50 with the late packet. Three quiet spans could take off 30, but
    // the depth stops at 30.
    QTest::newRow("never below the configured minimum")
        << 30 << repeated(1, 1, 1) + repeated(3 * quiet, 1, 1) << 30;
}

void JitterBufferDepthTest::follows() {
    QFETCH(int, minimum);
    QFETCH(Reports, reports);
    QFETCH(int, depth);

    JitterBufferDepth depthOfCall(minimum);
    QCOMPARE(depthOfCall.depthMs(), minimum + JitterBufferDepth::StepMs);
    for (const Report& report : reports) {
        const int before = depthOfCall.depthMs();
        const bool changed = depthOfCall.update(report);
        // The return value must say exactly whether the depth moved, checked after every report
        // and not just at the end.
        QCOMPARE(changed, depthOfCall.depthMs() != before);
    }
    QCOMPARE(depthOfCall.depthMs(), depth);
}

QTEST_GUILESS_MAIN(JitterBufferDepthTest)
#include "tst_jitterbufferdepth.moc"
