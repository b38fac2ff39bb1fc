// The call quality rating: the level table over round trip, jitter and loss (the E-model's steps around each
// threshold), the accessible texts, and the meter's loss per interval from the engine's running totals.

#include "call/callquality.h"
#include "call/callqualitymeter.h"

#include <QSignalSpy>
#include <QTest>

using namespace merovox;

Q_DECLARE_METATYPE(merovox::CallQualityLevel)

class CallQualityTest : public QObject {
    Q_OBJECT

private slots:
    void levels_data() {
        QTest::addColumn<double>("roundTripMs");
        QTest::addColumn<double>("jitterMs");
        QTest::addColumn<double>("lossPercent");
        QTest::addColumn<CallQualityLevel>("level");
        using L = CallQualityLevel;
        QTest::newRow("loopback") << 0.5 << 0.2 << 0.0 << L::Good;
        QTest::newRow("same country") << 40.0 << 5.0 << 0.5 << L::Good;
        QTest::newRow("across an ocean") << 250.0 << 10.0 << 0.0 << L::Good;
        QTest::newRow("2 % loss concealed") << 20.0 << 2.0 << 2.0 << L::Good;
        QTest::newRow("4 % loss") << 20.0 << 2.0 << 4.0 << L::Fair;
        QTest::newRow("10 % loss") << 20.0 << 2.0 << 10.0 << L::Fair;
        QTest::newRow("15 % loss") << 20.0 << 2.0 << 15.0 << L::Poor;
        QTest::newRow("30 % loss") << 20.0 << 2.0 << 30.0 << L::Poor;
        QTest::newRow("satellite round trip") << 600.0 << 5.0 << 0.0 << L::Fair;
        QTest::newRow("one second round trip") << 1000.0 << 5.0 << 0.0 << L::Poor;
        QTest::newRow("jitter adds delay") << 300.0 << 100.0 << 0.0 << L::Fair;
        QTest::newRow("delay and loss together") << 400.0 << 20.0 << 8.0 << L::Poor;
        QTest::newRow("everything lost") << 20.0 << 2.0 << 100.0 << L::Poor;
    }

    void levels() {
        QFETCH(double, roundTripMs);
        QFETCH(double, jitterMs);
        QFETCH(double, lossPercent);
        QFETCH(CallQualityLevel, level);
        const CallQualityFigures figures{roundTripMs, jitterMs, lossPercent};
        QCOMPARE(callQualityLevel(figures), level);
        const double rating = callRating(figures);
        QVERIFY2(rating >= 0 && rating <= 100, qPrintable(QString::number(rating)));
    }

    void ratingFallsWithEveryImpairment() {
        const CallQualityFigures base{20, 2, 1};
        QVERIFY(callRating({200, 2, 1}) < callRating(base));
        QVERIFY(callRating({20, 40, 1}) < callRating(base));
        QVERIFY(callRating({20, 2, 3}) < callRating(base));
    }

    void texts() {
        const CallQualityFigures figures{19.6, 3.4, 0.2};
        QCOMPARE(callQualityName(CallQualityLevel::Good, figures),
                 QStringLiteral("Call quality good: 20 ms round trip, 0 % loss"));
        QCOMPARE(callQualityName(CallQualityLevel::Poor, {120, 8, 31.5}),
                 QStringLiteral("Call quality poor: 120 ms round trip, 32 % loss"));
        QCOMPARE(callQualityDetails(figures), QStringLiteral("20 ms round trip, 3 ms jitter, 0 % loss"));
    }

    void meterRatesEachIntervalsLoss() {
        CallQualityMeter meter;
        QSignalSpy rated(&meter, &CallQualityMeter::ratingChanged);
        QVERIFY(!meter.known());
        QCOMPARE(meter.level(), QString());

        // Packets counted before the far end's first report: no round trip yet, so no rating.
        meter.take({std::nullopt, 1.0, 0, 100});
        QVERIFY(!meter.known());
        QCOMPARE(rated.count(), 0);

        // 30 of the next 100 packets lost.
        meter.take({20.0, 2.0, 30, 170});
        QVERIFY(meter.known());
        QCOMPARE(meter.level(), QStringLiteral("poor"));
        QCOMPARE(meter.accessibleName(), QStringLiteral("Call quality poor: 20 ms round trip, 30 % loss"));

        // The network recovers: nothing lost since, though the totals still hold the old losses.
        meter.take({20.0, 2.0, 30, 270});
        QCOMPARE(meter.level(), QStringLiteral("good"));
        QCOMPARE(meter.accessibleName(), QStringLiteral("Call quality good: 20 ms round trip, 0 % loss"));

        // Duplicates lower the lost count; that is no loss, nor is a pause with no packets.
        meter.take({20.0, 2.0, 25, 370});
        QCOMPARE(meter.details(), QStringLiteral("20 ms round trip, 2 ms jitter, 0 % loss"));
        meter.take({20.0, 2.0, 25, 370});
        QCOMPARE(meter.details(), QStringLiteral("20 ms round trip, 2 ms jitter, 0 % loss"));
        meter.take({20.0, 2.0, 35, 460});
        QCOMPARE(meter.details(), QStringLiteral("20 ms round trip, 2 ms jitter, 10 % loss"));
    }
};

QTEST_GUILESS_MAIN(CallQualityTest)
#include "tst_callquality.moc"
