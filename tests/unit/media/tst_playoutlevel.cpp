/*
 * Plays sequences of buffer readings, underflows and frame writes into PlayoutLevel and checks
 * what it asks to be done to each written frame, along with its count of underflows. Readings
 * gather towards a judgement, and the writes that follow carry out the result, either as
 * milliseconds cut or as a sample more or less per frame. An underflow drops a pending correction.
 * A separate rule trims the start of a stream, going by the time between writes.
 */
#include <QtTest/QTest>
#include <media/playoutlevel.h>

using namespace merovox::media;

namespace {

constexpr double FrameMs = 20;
constexpr double MarginMs = 20;

// One thing that happens to the playback buffer: a level read after a write, an underflow, or a frame written
// `value` ms after the one before.
struct Step {
    enum Kind { Reading, Underflow, Write } kind;
    // Milliseconds of queued audio for a reading, milliseconds since the previous write for a
    // write, and unused for an underflow.
    double value = 0;
};
using Steps = QList<Step>;
using Adjustment = PlayoutLevel::Adjustment;
using Adjustments = QList<Adjustment>;

Adjustments unchanged(int count) {
    return Adjustments(count, Adjustment{});
}

Adjustments nudged(int count, int extraSamples) {
    return Adjustments(count, Adjustment{0, extraSamples});
}

// One adjustment per frame, in order; a 0 stands for a frame that is left whole.
Adjustments cut(std::initializer_list<double> dropsMs) {
    Adjustments made;
    for (double drop : dropsMs)
        made.append(Adjustment{drop, 0});
    return made;
}

Steps readings(int count, double queuedMs) {
    return Steps(count, Step{Step::Reading, queuedMs});
}

Steps writes(int count, double sincePreviousMs = FrameMs) {
    return Steps(count, Step{Step::Write, sincePreviousMs});
}

const Step underflow{Step::Underflow};

} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Adjustments)

class PlayoutLevelTest : public QObject {
    Q_OBJECT

private slots:
    void keepsTheMargin_data();
    void keepsTheMargin();
};

void PlayoutLevelTest::keepsTheMargin_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Adjustments>("adjustments");
    QTest::addColumn<int>("underflows");

    const int judged = PlayoutLevel::ReadingsPerJudgement;
    // Readings are taken just after a write, so they include the new frame: a buffer at its margin
    // reads 20 + 20 = 40 ms.
    const double atMargin = MarginMs + FrameMs;
    QTest::newRow("a buffer at its margin is left alone")
        << readings(3 * judged, atMargin) + writes(2) << unchanged(2) << 0;
    QTest::newRow("within a nudge of the margin is left alone")
        << readings(judged, atMargin + 1.5) + writes(1) + readings(judged, atMargin - 1.5) + writes(1)
        << unchanged(2) << 0;
    QTest::newRow("a little over: one sample fewer per frame")
        << readings(judged, atMargin + 3) + writes(3) << nudged(3, -1) << 0;
    // 6 ms over is cut in one go, where 3 ms over in the row before is only nudged away.
    QTest::newRow("a few milliseconds over are cut at once")
        << readings(judged, atMargin + 6) + writes(2) << cut({6, 0}) << 0;
    QTest::newRow("a little under: one sample more per frame")
        << readings(judged, atMargin - 5) + writes(3) << nudged(3, 1) << 0;
    // A nudge goes on from frame to frame until another judgement, so the second round of readings
    // is what ends it.
    QTest::newRow("a judgement back at the margin ends the nudging")
        << readings(judged, atMargin + 3) + writes(1) + readings(judged, atMargin) + writes(1)
        << nudged(1, -1) + unchanged(1) << 0;
    // A frame can lose no more than its own 20 ms, so 50 ms take three frames: 20 + 20 + 10.
    QTest::newRow("the excess after a burst is cut from the next frames")
        << readings(judged, atMargin + 50) + writes(4) << cut({20, 20, 10, 0}) << 0;
    QTest::newRow("nothing changes before a judgement")
        << readings(judged - 1, atMargin + 50) + writes(1) << unchanged(1) << 0;
    // A judgement goes by the lowest reading. One at the margin shows that the excess was not
    // there all the time, so cutting it could run the buffer dry.
    QTest::newRow("one low reading is enough to keep the audio")
        << readings(judged - 1, atMargin + 50) + readings(1, atMargin) + writes(1) << unchanged(1) << 0;
    QTest::newRow("the lowest reading sets the cut")
        << readings(judged - 1, atMargin + 50) + readings(1, atMargin + 15) + writes(2) << cut({15, 0}) << 0;
    QTest::newRow("an underflow cancels a cut")
        << readings(judged, atMargin + 50) + Steps{underflow} + writes(2) << unchanged(2) << 1;
    QTest::newRow("an underflow cancels a nudge")
        << readings(judged, atMargin - 5) + Steps{underflow} + writes(2) << unchanged(2) << 1;
    // The gaps of 25 and 40 ms are late packets, not pauses, so both underflows count.
    QTest::newRow("an underflow while packets keep coming counts")
        << writes(1) + Steps{underflow} + writes(1, 25) + Steps{underflow} + writes(1, 40) << unchanged(3)
        << 2;
    // The calls up to the underflow are the same as in the row before; the time given with the
    // next write decides whether it counts.
    QTest::newRow("an underflow across a pause does not count")
        << writes(1) + Steps{underflow} + writes(1, PlayoutLevel::PauseMs + 1) << unchanged(2) << 0;
    // A stream plays once a frame plus the margin is in it; what comes right behind is more than the margin.
    QTest::newRow("packets that come together at the start are cut to the margin")
        << writes(1) + writes(2, 0.5) + writes(2) << unchanged(2) + cut({19.5}) + unchanged(2) << 0;
    QTest::newRow("a start that keeps pace is left alone")
        << writes(PlayoutLevel::StartFrames) << unchanged(PlayoutLevel::StartFrames) << 0;
    // The fourth and fifth writes refill a frame plus the margin, 40 ms. The sixth comes 0.5 ms
    // later, when only that much has played, so 20 - 0.5 = 19.5 ms of it are cut.
    QTest::newRow("a restart after an underflow is trimmed the same way")
        << writes(3) + Steps{underflow} + writes(1, 25) + writes(2, 0.5) << unchanged(5) + cut({19.5}) << 1;
    // The same quick writes, but past the first StartFrames frames. With no readings there is no
    // judgement, so they are left whole.
    QTest::newRow("after the start only judgements cut") << writes(PlayoutLevel::StartFrames) + writes(2, 0.5)
                                                         << unchanged(PlayoutLevel::StartFrames + 2) << 0;
}

void PlayoutLevelTest::keepsTheMargin() {
    QFETCH(Steps, steps);
    QFETCH(Adjustments, adjustments);
    QFETCH(int, underflows);

    PlayoutLevel level;
    // Set before the first step, since the expected values are worked out from this margin.
    level.setMarginMs(MarginMs);
    Adjustments made;
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Reading:
            level.levelAfterWrite(step.value, FrameMs);
            break;
        case Step::Underflow:
            level.underflowed();
            break;
        case Step::Write:
            // Writes are the only steps that give a result, so a row lists one adjustment per
            // write and none for readings or underflows.
            made.append(level.beforeWrite(FrameMs, step.value));
            break;
        }
    }
    QCOMPARE(made, adjustments);
    QCOMPARE(level.underflows(), std::uint64_t(underflows));
}

QTEST_APPLESS_MAIN(PlayoutLevelTest)
#include "tst_playoutlevel.moc"
