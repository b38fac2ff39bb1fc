// The sign-in screen's lockout, the two countdown texts and the splash screen's decisions.

#include "account/forcedlogoutcountdown.h"
#include "account/signinlockout.h"
#include "account/splashcontroller.h"

#include <QTest>

using namespace merovox;
using namespace std::chrono_literals;
using Step = SignInLockout::Step;

// Tests rules that are plain static or free functions: input goes in, a decision or a text comes
// out, and no screen, timer or preferences are created. Time is always passed in as an argument,
// measured from one fixed instant, so results don't depend on the clock. Most tests come in pairs,
// where the _data function fills the rows and Qt Test runs the function of the same name once for
// each row.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(ServiceFailure::Kind)

namespace {
// A fixed whole minute, so that the offsets below give exact times: 119 s earlier is 14:05:01.
const Instant kNow = std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + 14h + 7min;
}

class SignInRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fix an order of checks. Three answered attempts start a lockout whatever is stored;
    // otherwise a stored start at most 120 s old locks; otherwise the press is sent.
    void lockoutStep_data() {
        QTest::addColumn<int>("answeredAttempts");
        QTest::addColumn<int>("startedSecondsAgo"); // -1: no stored lockout start
        QTest::addColumn<Step>("expected");
        QTest::newRow("first press") << 0 << -1 << Step::Send;
        QTest::newRow("third press") << 2 << -1 << Step::Send;
        QTest::newRow("fourth press starts the lockout") << 3 << -1 << Step::StartLockout;
        // The count wins over the stored start: the old one, 500 s ago, has run out, and a new
        // lockout begins.
        QTest::newRow("fourth press over an old lockout") << 3 << 500 << Step::StartLockout;
        QTest::newRow("fifth press within the lockout") << 0 << 0 << Step::Locked;
        QTest::newRow("press 119 s in") << 0 << 119 << Step::Locked;
        // The limit is inclusive: 120 s is still locked, and 121 s is the first whole second that
        // sends again.
        QTest::newRow("press at exactly 120 s") << 0 << 120 << Step::Locked;
        QTest::newRow("press after 121 s sends again") << 0 << 121 << Step::Send;
        // A new screen (a restart) counts from 0, but the stored start still holds.
        QTest::newRow("restart inside the 120 s") << 0 << 30 << Step::Locked;
        QTest::newRow("restart after the 120 s") << 0 << 300 << Step::Send;
        // An attempt count below three doesn't lift a lockout that is still running.
        QTest::newRow("one answer after a restart inside") << 1 << 60 << Step::Locked;
    }

    void lockoutStep() {
        QFETCH(int, answeredAttempts);
        QFETCH(int, startedSecondsAgo);
        QFETCH(Step, expected);
        // Only a negative number means that nothing is stored. A 0 is a real start at kNow, which
        // is why the row with 0 expects Locked.
        const std::optional<Instant> start =
            startedSecondsAgo < 0 ? std::nullopt : std::optional<Instant>(kNow - std::chrono::seconds(startedSecondsAgo));
        QCOMPARE(SignInLockout::decide(answeredAttempts, start, kNow), expected);
    }

    void storedLockoutStartSurvivesItsTextForm() {
        // The start goes into the preferences as text and is read back from it at every press.
        const Instant start = kNow - 42s + 250ms;
        // The start lies 41.75 s back. The test compares the decision and not the instants, so a
        // text form that drops the quarter second would still pass: 42 s is also well inside 120
        // s.
        const std::optional<Instant> read = parseLocalDateTime(formatLocalDateTime(start));
        QVERIFY(read);
        QCOMPARE(SignInLockout::decide(0, read, kNow), Step::Locked);
        // Unreadable text gives no start at all, which decide() treats like a lockout that was
        // never stored.
        QCOMPARE(parseLocalDateTime(QStringLiteral("not a time")), std::nullopt);
    }

    void lockoutCountdown_data() {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("expected");
        // The cast is needed because a streamed value must have exactly the column's type, and a
        // plain 1000 is an int. The text literals need none, as Qt Test turns them into QString.
        QTest::newRow("first tick") << qint64(1000) << "01:59";
        // Time left is rounded down to whole seconds: 120 - 1.4 = 118.6 s shows as 01:58.
        QTest::newRow("a little later") << qint64(1400) << "01:58";
        QTest::newRow("one minute left") << qint64(60000) << "01:00";
        // One millisecond past the minute leaves 59.999 s, which already drops to 00:59.
        QTest::newRow("just under a minute") << qint64(60001) << "00:59";
        QTest::newRow("ten seconds") << qint64(110000) << "00:10";
        QTest::newRow("last second") << qint64(119000) << "00:01";
        // Half a second left also rounds down, so 00:00 appears before the lockout is really over.
        QTest::newRow("part of a second left") << qint64(119500) << "00:00";
        QTest::newRow("over") << qint64(120000) << "00:00";
        // A tick that comes late never shows a wrapped time.
        QTest::newRow("late tick") << qint64(123400) << "00:00";
    }

    void lockoutCountdown() {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, expected);
        // The lockout's start comes first and the current time second.
        QCOMPARE(SignInLockout::countdownText(kNow, kNow + std::chrono::milliseconds(elapsedMs)), expected);
    }

    // This text has another format than the lockout's. From 60 s up the minute has one digit, as
    // in 1:09 for 69 s; below that it has two, as in 00:59. The seconds are padded to two digits
    // in both.
    void forcedLogoutCountdown_data() {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<QString>("expected");
        QTest::newRow("opened") << 120 << "2:00";
        QTest::newRow("first tick") << 119 << "1:59";
        QTest::newRow("1:10") << 70 << "1:10";
        QTest::newRow("1:09") << 69 << "1:09";
        QTest::newRow("1:00") << 60 << "1:00";
        QTest::newRow("00:59") << 59 << "00:59";
        QTest::newRow("00:10") << 10 << "00:10";
        QTest::newRow("00:09") << 9 << "00:09";
        QTest::newRow("00:01") << 1 << "00:01";
        // Zero has a text of its own, with a dot in place of the colon.
        QTest::newRow("none left") << 0 << "00.00";
    }

    void forcedLogoutCountdown() {
        QFETCH(int, secondsLeft);
        QFETCH(QString, expected);
        QCOMPARE(forcedLogoutCountdownText(secondsLeft), expected);
    }

    // Home needs both a stored user and the remember choice; either one alone leads to the sign-in
    // screen.
    void splashDestination_data() {
        QTest::addColumn<bool>("storedUser");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<SplashController::Destination>("expected");
        QTest::newRow("nobody stored") << false << false << SplashController::SignIn;
        QTest::newRow("remember without a user") << false << true << SplashController::SignIn;
        QTest::newRow("user not remembered") << true << false << SplashController::SignIn;
        QTest::newRow("remembered user") << true << true << SplashController::Home;
    }

    void splashDestination() {
        QFETCH(bool, storedUser);
        QFETCH(bool, remember);
        QFETCH(SplashController::Destination, expected);
        QCOMPARE(SplashController::destination(storedUser, remember), expected);
    }

    void splashFailureTexts_data() {
        QTest::addColumn<ServiceFailure::Kind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The text is a single space and not empty, and the comparison below is exact, so trimming
        // it would fail this row.
        QTest::newRow("network") << ServiceFailure::Kind::Network << "No internet connection" << " ";
        QTest::newRow("bad answer") << ServiceFailure::Kind::BadAnswer << "something wrong"
                                    << "Please try again later";
        // Shares its texts with a bad answer; just the network failure is told apart.
        QTest::newRow("other") << ServiceFailure::Kind::Other << "something wrong" << "Please try again later";
    }

    void splashFailureTexts() {
        QFETCH(ServiceFailure::Kind, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const auto texts = SplashController::failureTexts(kind);
        QCOMPARE(texts.title, title);
        QCOMPARE(texts.text, text);
    }
};

QTEST_GUILESS_MAIN(SignInRulesTest)
#include "tst_signinrules.moc"
