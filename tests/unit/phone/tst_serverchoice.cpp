// The choice between the member's primary and failover PBX on a manual clock: each row is a sequence of
// what the agent reports and of time passing, and the starts that must follow, each with the time it
// happened at.

#include "phone/serverchoice.h"

#include <QTest>
#include <telephony/testing/manualclock.h>

using namespace merovox;

namespace {

const QUrl kPrimary(QStringLiteral("ws://primary.pbx.test:5066"));
const QUrl kFailover(QStringLiteral("ws://failover.pbx.test:5076"));
// The fixture's start callback refuses this address, which stands for a server that cannot even be
// opened.
const QUrl kNotWebSocket(QStringLiteral("https://primary.pbx.test"));

// With r = 0.5 the back-off waits 2, 3, 5, 9, 17, 30, 30 ... seconds; a registration settles after 30 s.
struct Fixture {
    // Declared before choice, which takes the clock in its initialiser: members are built in
    // declaration order.
    telephony::testing::ManualClock clock;
    // The server started last, or tried last if the start was refused. The "fail" step reports
    // this one as failed.
    QUrl current;
    // Whether the agent counts as started. It guards the "fail" step, because a stopped agent has
    // no failure to report.
    bool running = false;
    QStringList log; // "<ms> P" / "<ms> F" for starts, "<ms> stop"
    // The back-off gets a constant 0.5 in place of a random number, so the waits are exact and the
    // logs can be compared to the millisecond. The first callback starts a server and returns
    // whether that worked; the second stops the agent. The start is logged before its result is
    // known, so a refused attempt shows up in the log too.
    ServerChoice choice{clock, sipua::ReconnectBackoff([] { return 0.5; }),
                        [this](const QUrl& url) {
                            log.append(QString::number(clock.now()) + ' ' + name(url));
                            current = url;
                            running = url != kNotWebSocket;
                            return running;
                        },
                        [this] {
                            log.append(QString::number(clock.now()) + " stop");
                            running = false;
                        }};

    static QString name(const QUrl& url) {
        if (url == kPrimary)
            return QStringLiteral("P");
        if (url == kFailover)
            return QStringLiteral("F");
        return QStringLiteral("X");
    }

    // "fail" (the current server cannot be opened or broke), "register", "wait <ms>", "restart" (a fresh
    // start on the primary, as sign-in and the network watch do), "end".
    void run(const QString& step, const std::optional<QUrl>& primary, const std::optional<QUrl>& failover) {
        const QStringList words = step.split(' ');
        if (words[0] == QLatin1String("fail")) {
            // QVERIFY2 returns from this helper only, not from the test function that called it,
            // so callers with many steps have to check for a failure themselves.
            QVERIFY2(running, "a failure reported while the agent is stopped");
            choice.serverFailed(current);
        } else if (words[0] == QLatin1String("register")) {
            choice.registered();
        } else if (words[0] == QLatin1String("wait")) {
            // Moving the manual clock is what lets a pending attempt come due; no real time
            // passes.
            clock.advance(words[1].toLongLong());
        } else if (words[0] == QLatin1String("restart")) {
            // The start callback is not used for the first server: begin leaves that start to its
            // caller. The lines below therefore do the logging and bookkeeping that the callback
            // does for later starts.
            choice.begin(primary, failover);
            // At least one of the two servers must be set, since the failover is read without a
            // check when there is no primary.
            const QUrl first = primary ? *primary : *failover;
            log.append(QString::number(clock.now()) + ' ' + name(first));
            current = first;
            running = true;
        } else if (words[0] == QLatin1String("end")) {
            choice.end();
            running = false;
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(std::optional<QUrl>)

class ServerChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void sequences_data() {
        QTest::addColumn<std::optional<QUrl>>("primary");
        QTest::addColumn<std::optional<QUrl>>("failover");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("log");
        // The elements are already optionals because the type of a streamed value has to match its
        // column; a bare QUrl would not.
        const std::optional<QUrl> both[] = {kPrimary, kFailover};

        // The first switch after a start has no wait, so both entries carry time 0.
        QTest::newRow("primary refused at start: the failover at once")
            << both[0] << both[1] << QStringList{"restart", "fail", "register"} << QStringList{"0 P", "0 F"};
        // The failover fails at 0, so the agent stops and waits 2 s. The wait is split into 1999
        // and 1 to show that nothing starts early. The next waits are 3 s and 5 s, which puts the
        // starts at 2000, 5000 and 10000.
        QTest::newRow("both refused: they alternate with the back-off between")
            << both[0] << both[1]
            << QStringList{"restart", "fail", "fail", "wait 1999", "wait 1", "fail", "wait 3000", "fail",
                           "wait 5000"}
            << QStringList{"0 P", "0 F", "0 stop", "2000 P", "2000 stop", "5000 F", "5000 stop", "10000 P"};
        // The gaps between a stop and the next start are 2, 3, 5, 9, 17 and then 30 s. The last
        // one runs from 36000 to 66000 and is again split one millisecond before its end.
        QTest::newRow("the back-off stops growing at 30 s")
            << both[0] << both[1]
            << QStringList{"restart", "fail", "fail", "wait 2000", "fail", "wait 3000", "fail", "wait 5000",
                           "fail", "wait 9000", "fail", "wait 17000", "fail", "wait 29999", "wait 1"}
            << QStringList{"0 P",         "0 F",         "0 stop",      "2000 P",      "2000 stop",
                           "5000 F",      "5000 stop",   "10000 P",     "10000 stop",  "19000 F",
                           "19000 stop",  "36000 P",     "36000 stop",  "66000 F"};
        // The registration is lost in the same millisecond, so it does not count as settled. The
        // first switch is still at once, but the second already waits 2 s and the third 3 s.
        QTest::newRow("primary breaks with 1002 again and again: the switches back off")
            << both[0] << both[1]
            << QStringList{"restart", "register", "fail", "fail", "wait 2000", "fail", "wait 3000"}
            << QStringList{"0 P", "0 F", "0 stop", "2000 P", "2000 stop", "5000 F"};
        // Each server registers before it drops, yet the log equals that of the row above: a
        // registration alone does not reset the back-off, it has to hold.
        QTest::newRow("registered, then dropped at once, again and again: the switches back off")
            << both[0] << both[1]
            << QStringList{"restart", "register", "fail", "register", "fail", "wait 2000", "register", "fail",
                           "wait 3000"}
            << QStringList{"0 P", "0 F", "0 stop", "2000 P", "2000 stop", "5000 F"};
        // Exactly 30000 ms is enough to settle, so the primary starts in the same millisecond as
        // the failure.
        QTest::newRow("a registration that has held 30 s: the next switch is at once")
            << both[0] << both[1] << QStringList{"restart", "fail", "register", "wait 30000", "fail"}
            << QStringList{"0 P", "0 F", "30000 P"};
        // One millisecond short of settling, the switch to the failover still counts. The agent
        // stops at 29999 and the primary starts 2000 ms later, at 31999.
        QTest::newRow("a registration that held less than 30 s: the next switch waits")
            << both[0] << both[1] << QStringList{"restart", "fail", "register", "wait 29999", "fail", "wait 2000"}
            << QStringList{"0 P", "0 F", "29999 stop", "31999 P"};
        QTest::newRow("network back, primary up: it stays on the primary")
            << both[0] << both[1]
            << QStringList{"restart", "fail", "register", "wait 60000", "restart", "register", "wait 60000"}
            << QStringList{"0 P", "0 F", "60000 P"};
        // The restart tries the primary first even though the failover was working, and its
        // failure at 60000 leads to the failover without a wait.
        QTest::newRow("network back, primary down: straight back to the failover")
            << both[0] << both[1]
            << QStringList{"restart", "fail", "register", "wait 60000", "restart", "fail", "register"}
            << QStringList{"0 P", "0 F", "60000 P", "60000 F"};
        // The attempt planned for 2000 must not appear in the log, although the last step moves
        // the clock far past it. The restart at 1000 also clears the back-off: the failure right
        // after it switches at once.
        QTest::newRow("network back while waiting: a fresh start, the pending attempt dropped")
            << both[0] << both[1]
            << QStringList{"restart", "fail", "fail", "wait 1000", "restart", "fail", "wait 30000"}
            << QStringList{"0 P", "0 F", "0 stop", "1000 P", "1000 F"};
        // The attempt due at 2000 has been cancelled, so the log ends with the stop at 0.
        QTest::newRow("sign-out while waiting: nothing starts")
            << both[0] << both[1] << QStringList{"restart", "fail", "fail", "end", "wait 60000"}
            << QStringList{"0 P", "0 F", "0 stop"};
        // With no second server a failure causes neither a stop nor a start. The agent stays
        // marked as running, which is why "fail" may be repeated here.
        QTest::newRow("primary only: the agent's own reconnection keeps trying it")
            << both[0] << std::optional<QUrl>() << QStringList{"restart", "fail", "fail", "wait 60000", "fail"}
            << QStringList{"0 P"};
        QTest::newRow("failover only: nothing to switch to")
            << std::optional<QUrl>() << both[1] << QStringList{"restart", "fail", "wait 60000"}
            << QStringList{"0 F"};
        // At 30000 the settled failover fails and the primary is tried at once. Its start is
        // refused within the callback, which counts as another failure in the same millisecond:
        // stop, a 2 s wait, then the failover at 32000.
        QTest::newRow("a primary that is no WebSocket URL counts as refused")
            << std::optional<QUrl>(kNotWebSocket) << both[1]
            << QStringList{"restart", "fail", "register", "wait 30000", "fail", "wait 2000"}
            << QStringList{"0 X", "0 F", "30000 X", "30000 stop", "32000 F"};
    }

    void sequences() {
        QFETCH(std::optional<QUrl>, primary);
        QFETCH(std::optional<QUrl>, failover);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, log);
        Fixture fixture;
        for (const QString& step : steps) {
            fixture.run(step, primary, failover);
            // Without this check the remaining steps would run on after a failed one and the log
            // comparison would add a misleading second failure.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(fixture.log, log);
    }

    // A server is named only while an attempt is pending. The first failure switches at once, so
    // nothing is pending; the second waits 2 s for the primary; once the clock reaches 2000 the
    // primary has started and the answer is empty again.
    void waitingNamesTheNextServer() {
        Fixture fixture;
        fixture.run("restart", kPrimary, kFailover);
        fixture.run("fail", kPrimary, kFailover);
        QCOMPARE(fixture.choice.waitingFor(), std::nullopt);
        fixture.run("fail", kPrimary, kFailover);
        QCOMPARE(fixture.choice.waitingFor(), std::optional(kPrimary));
        fixture.run("wait 2000", kPrimary, kFailover);
        QCOMPARE(fixture.choice.waitingFor(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(ServerChoiceTest)
#include "tst_serverchoice.moc"
