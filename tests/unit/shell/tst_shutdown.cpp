/*
 * Drives Shutdown with scripted steps that write to a log when they start and finish, so that one
 * list comparison checks both which steps ran and in what order. Steps are added first, then
 * begin() is called, and the tests wait for the finished signal. They also check that the signal
 * comes only once and that a step goes with the object it was added for.
 */
#include "shell/shutdown.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace merovox;
using namespace std::chrono_literals;

class ShutdownTest : public QObject {
    Q_OBJECT

private:
    // A step that finishes `delay` after it was started (never when `delay` is negative), noting both.
    Shutdown::Step step(QStringList& log, const QString& name, std::chrono::milliseconds delay) {
        // The log is captured by reference and must still exist when a delayed finish runs. The
        // name and delay are copied because step() has returned by then.
        return [&log, name, delay, this] {
            log.append(name + " started");
            // QPromise can only be moved, so it is shared to let the copyable finish callback hold
            // it until the timer fires.
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            const auto finish = [&log, name, promise] {
                log.append(name + " finished");
                promise->finish();
            };
            // With no delay the promise is finished before its future is returned, so Shutdown
            // receives a future that is already done.
            if (delay == 0ms)
                finish();
            else if (delay > 0ms)
                QTimer::singleShot(delay, this, finish);
            return promise->future();
        };
    }

private slots:
    void endsOnceEveryStepHasFinished() {
        Shutdown shutdown(10s);
        QStringList log;
        shutdown.addStep(this, step(log, "calls", 0ms));
        shutdown.addStep(this, step(log, "registration", 100ms));
        connect(&shutdown, &Shutdown::finished, this, [&log] { log.append("end"); });
        QSignalSpy finished(&shutdown, &Shutdown::finished);

        shutdown.begin();
        // A second begin() must change nothing: the log below holds each step once.
        shutdown.begin();
        QVERIFY(finished.wait(5000));
        QCOMPARE(log, (QStringList{"calls started", "calls finished", "registration started",
                                   "registration finished", "end"}));
        // Leaves time for a second signal to show up before counting.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    void endsWithoutSteps() {
        Shutdown shutdown(10s);
        QSignalSpy finished(&shutdown, &Shutdown::finished);
        shutdown.begin();
        // The signal may already come from inside begin(). wait() would then sit waiting for
        // another one, so the count is looked at first.
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        QVERIFY(shutdown.hasBegun());
    }

    void aStepThatHangsDoesNotHoldTheEndBeyondTheLimit() {
        Shutdown shutdown(200ms);
        QStringList log;
        shutdown.addStep(this, step(log, "hung", -1ms));
        shutdown.addStep(this, step(log, "quick", 0ms));
        QSignalSpy finished(&shutdown, &Shutdown::finished);
        shutdown.begin();
        QVERIFY(finished.wait(5000));
        QCOMPARE(log, (QStringList{"hung started", "quick started", "quick finished"}));
        // Waits beyond the 200 ms limit, so that a limit running out after the end would be seen
        // as a second signal.
        QTest::qWait(300);
        QCOMPARE(finished.count(), 1);
    }

    void stepsOfObjectsGoneAreNotTaken() {
        Shutdown shutdown(10s);
        QStringList log;
        auto owner = std::make_unique<QObject>();
        shutdown.addStep(owner.get(), step(log, "gone", -1ms));
        shutdown.addStep(this, step(log, "kept", 0ms));
        // The owner goes after its step was added but before begin(). The log then has no "gone
        // started", so the step function was not even called.
        owner.reset();
        QSignalSpy finished(&shutdown, &Shutdown::finished);
        shutdown.begin();
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        QCOMPARE(log, (QStringList{"kept started", "kept finished"}));
    }
};

QTEST_GUILESS_MAIN(ShutdownTest)
#include "tst_shutdown.moc"
