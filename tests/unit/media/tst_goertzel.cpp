/*
 * Checks the tone detector used by media tests: toneShare() must put more than half of the signal
 * at the sought frequency when that tone is played, and not for another tone or silence.
 */
#include "goertzel.h"

#include <QtTest/QTest>
#include <cmath>
#include <numbers>
#include <vector>

using namespace merovox::media::testing;

class GoertzelTest : public QObject {
    Q_OBJECT

private slots:
    void findsTheToneItLooksFor_data();
    void findsTheToneItLooksFor();
};

void GoertzelTest::findsTheToneItLooksFor_data() {
    QTest::addColumn<double>("played");
    QTest::addColumn<double>("sought");
    QTest::addColumn<bool>("found");
    QTest::newRow("440 in 440") << 440.0 << 440.0 << true;
    QTest::newRow("880 in 880") << 880.0 << 880.0 << true;
    QTest::newRow("440 not in 880") << 880.0 << 440.0 << false;
    QTest::newRow("silence") << 0.0 << 440.0 << false;
}

void GoertzelTest::findsTheToneItLooksFor() {
    QFETCH(double, played);
    QFETCH(double, sought);
    QFETCH(bool, found);
    constexpr int rate = 16000;
    // A tenth of a second is 1600 samples and holds whole periods of both tones, 44 of 440 Hz and
    // 88 of 880 Hz, so neither leaks into the other.
    std::vector<float> samples(rate / 10);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            played > 0 ? float(0.3 * std::sin(2 * std::numbers::pi * played * double(i) / rate)) : 0.f;
    QCOMPARE(toneShare(samples, rate, sought) > 0.5, found);
}

QTEST_GUILESS_MAIN(GoertzelTest)
#include "tst_goertzel.moc"
