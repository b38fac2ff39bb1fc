// The sign-in screen's timers on a manual clock: the lockout countdown's ticks under repeated presses, and
// the retry after a take-over. Each row gives the presses (or take-overs) and the times things happened at.

#include "account/lockoutticks.h"
#include "account/signincontroller.h"

#include <QSignalSpy>
#include <QTest>
#include <telephony/testing/manualclock.h>

using namespace merovox;

using Times = QList<qint64>;

// Every time in the tables is in milliseconds on the manual clock, counted from its start at 0, so
// nothing here waits in real time.
class SignInTimersTest : public QObject {
    Q_OBJECT

private slots:
    void lockoutTicks_data() {
        QTest::addColumn<Times>("presses");
        QTest::addColumn<qint64>("overAt"); // the first tick at or after this finds the lockout over
        QTest::addColumn<qint64>("until");
        QTest::addColumn<Times>("ticks");
        // The ticks at 1000 and 2000 lie before 2500 and keep the countdown running. The one at
        // 3000 finds it over and is the last, though the clock goes on to 10000.
        QTest::newRow("one press") << Times{0} << qint64(2500) << qint64(10000) << Times{1000, 2000, 3000};
        QTest::newRow("presses while it ticks change nothing")
            << Times{0, 400, 900, 1500, 2999} << qint64(60000) << qint64(4000) << Times{1000, 2000, 3000, 4000};
        // If each press restarted the one-second wait, the last press at 2100 would put off the
        // first tick to 3100 and none would be seen by 3000.
        QTest::newRow("a press every 300 ms from the start")
            << Times{0, 300, 600, 900, 1200, 1500, 1800, 2100} << qint64(60000) << qint64(3000)
            << Times{1000, 2000, 3000};
        // The press at 5000 starts a new wait, and its tick at 6000 is again past 2500, so exactly
        // one more comes.
        QTest::newRow("a press after the end ticks again")
            << Times{0, 5000} << qint64(2500) << qint64(10000) << Times{1000, 2000, 3000, 6000};
    }

    void lockoutTicks() {
        QFETCH(Times, presses);
        QFETCH(qint64, overAt);
        QFETCH(qint64, until);
        QFETCH(Times, ticks);
        telephony::testing::ManualClock clock;
        Times ticked;
        // The time is recorded before the answer is given, so the tick that ends the countdown is
        // in the list as well.
        LockoutTicks countdown(clock, [&] {
            ticked.append(clock.now());
            return clock.now() < overAt;
        });
        for (const qint64 at : presses) {
            // advance() takes a distance, not a time, so a row must list its times in ascending
            // order.
            clock.advance(at - clock.now());
            countdown.blockedPress();
        }
        clock.advance(until - clock.now());
        QCOMPARE(ticked, ticks);
    }

    void takeOverRetry_data() {
        QTest::addColumn<Times>("takeOvers");
        QTest::addColumn<Times>("retries");
        QTest::newRow("one take-over") << Times{0} << Times{4000};
        QTest::newRow("later") << Times{2500} << Times{6500};
        // The press at 1000 neither moves the pending retry to 5000 nor adds a second one.
        QTest::newRow("a second one while the retry is due") << Times{0, 1000} << Times{4000};
        QTest::newRow("a second one after the retry") << Times{0, 5000} << Times{4000, 9000};
    }

    void takeOverRetry() {
        QFETCH(Times, takeOvers);
        QFETCH(Times, retries);
        telephony::testing::ManualClock clock;
        SignInController controller(clock);
        Times retried;
        connect(&controller, &SignInController::takeOverRetryDue, this,
                [&] { retried.append(clock.now()); });
        for (const qint64 at : takeOvers) {
            clock.advance(at - clock.now());
            controller.signInAfterTakeOver();
        }
        // Runs well past the last retry expected, so a surplus one would show up in the list.
        clock.advance(20000);
        QCOMPARE(retried, retries);
    }
};

QTEST_GUILESS_MAIN(SignInTimersTest)
#include "tst_signintimers.moc"
