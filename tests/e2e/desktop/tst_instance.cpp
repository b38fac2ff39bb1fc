/*
 * Runs the real program under X11 and checks how a later start behaves while an earlier one is up.
 * Each test makes its own ProgramSession, starts a first program in it and waits for its painted
 * window, so that any further start in that session meets one that is already running. What was
 * handed over is read from the first program's standard error, and raising is judged by comparing
 * its window with a covering window in the X server's stacking order. The remaining tests look at
 * the socket file itself, after a clean end and after a kill, and at several starts at once.
 */
#include "programsession.h"
#include "x11stack.h"
#include "x11windows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace merovox::testing;
using namespace std::chrono_literals;

// One program per user: later starts hand their link to the running one, over a socket only this user
// reaches, and end.
class InstanceTest : public QObject {
    Q_OBJECT

private:
    X11Windows m_display;
    X11Stack m_stack;

    // Starts the program in `session` and waits for its window.
    std::optional<X11Windows::Window> startFirst(ProgramSession& session, QProcess*& program) {
        // Set before anything can fail, so a caller may read the process's standard error even
        // when no window came.
        program = &session.start();
        if (!program->waitForStarted())
            return std::nullopt;
        return m_display.waitForPaintedWindow(program->processId(), 30s);
    }

    // Runs a later start to its end; its exit code, or -1 when it did not end.
    static int runLater(ProgramSession& session, const QStringList& arguments) {
        QProcess& later = session.start(arguments);
        // A timeout and a crash both give -1, which cannot be mistaken for the 0 the tests expect.
        if (!later.waitForFinished(30000) || later.exitStatus() != QProcess::NormalExit)
            return -1;
        return later.exitCode();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_display.isConnected());
        QVERIFY(m_stack.isConnected());
    }

    void aLaterStartHandsItsLinkOverAndEnds() {
        ProgramSession session;
        QProcess* first = nullptr;
        const auto window = startFirst(session, first);
        QVERIFY2(window, first->readAllStandardError().constData());
        // The cover has to lie on top first; otherwise the later check that the window is above it
        // could pass without any raise.
        const quint32 cover = m_stack.coverScreen();
        QVERIFY(m_stack.isAbove(cover, window->id));

        QProcess& later = session.start({"tel:+1 (555) 123-4567"});
        QVERIFY(later.waitForFinished(30000));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QVERIFY(!m_display.paintedWindow(later.processId()));

        // Each read empties the process's buffer and the macro evaluates its expression
        // repeatedly, so the pieces are collected here. The expected number is the link without
        // its plus sign, spaces, brackets and hyphen.
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += first->readAllStandardError())
                                     .contains("Dial link from a later start: \"15551234567\""),
                                 10000);
        // The running program comes to the front.
        QTRY_VERIFY_WITH_TIMEOUT(m_stack.isAbove(window->id, cover), 10000);
        QCOMPARE(first->state(), QProcess::Running);
    }

    void aLaterStartWithoutALinkOnlyRaises() {
        ProgramSession session;
        QProcess* first = nullptr;
        const auto window = startFirst(session, first);
        QVERIFY(window);
        const quint32 cover = m_stack.coverScreen();
        QCOMPARE(runLater(session, {}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_stack.isAbove(window->id, cover), 10000);
        QCOMPARE(runLater(session, {"sip:alice@example.com"}), 0);
        // That something is not logged cannot be polled for, so the program gets a fixed time to
        // write. The read below covers both later starts.
        QTest::qWait(300);
        QVERIFY(!first->readAllStandardError().contains("Dial link"));
    }

    void theSocketIsThisUsersOnly() {
        ProgramSession session;
        QProcess* first = nullptr;
        QVERIFY(startFirst(session, first));
        struct stat status = {};
        // lstat does not follow links, so a symbolic link in the socket's place would fail the
        // type check.
        QCOMPARE(::lstat(QFile::encodeName(session.socketPath()).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_uid, ::getuid());
        QCOMPARE(status.st_mode & 0777, static_cast<mode_t>(S_IRUSR | S_IWUSR));
        QCOMPARE(::stat(QFile::encodeName(session.runtimeFolder()).constData(), &status), 0);
        // Only the bits of group and others count here: 0700 gives 0 and passes, 0750 gives 050
        // and fails.
        QCOMPARE(status.st_mode & 0077, 0u);

        // The program takes its socket away when it ends.
        ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
        // Exit code 0 after SIGTERM means the program handles the signal and shuts down in order.
        QVERIFY(first->waitForFinished(15000));
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(!QFile::exists(session.socketPath()));
    }

    void aSocketLeftByACrashDoesNotStopAStart() {
        ProgramSession session;
        QProcess* crashed = nullptr;
        QVERIFY(startFirst(session, crashed));
        // SIGKILL cannot be caught, so the program has no chance to remove its socket. The check
        // that the file still exists makes sure the next start really meets a leftover.
        crashed->kill();
        QVERIFY(crashed->waitForFinished(15000));
        QVERIFY(QFile::exists(session.socketPath()));

        QProcess* first = nullptr;
        QVERIFY(startFirst(session, first));
        QCOMPARE(runLater(session, {"sip:901"}), 0);
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += first->readAllStandardError()).contains("\"901\""), 10000);
    }

    void startsAtTheSameMomentLeaveOneProgram() {
        ProgramSession session;
        QList<QProcess*> programs;
        // Started without waiting in between, with sip:900, sip:901 and sip:902, so that the
        // starts compete.
        for (int i = 0; i < 3; ++i)
            programs.append(&session.start({QStringLiteral("sip:90%1").arg(i)}));
        QTest::qWait(100);
        int running = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            std::count_if(programs.begin(), programs.end(),
                          [](QProcess* p) { return p->state() == QProcess::NotRunning; }) == 2,
            30000);
        for (QProcess* program : programs) {
            if (program->state() == QProcess::NotRunning)
                QCOMPARE(program->exitCode(), 0);
            else
                ++running;
        }
        QCOMPARE(running, 1);
        // The survivor might still end late, so it is counted again after another second.
        QTest::qWait(1000);
        QCOMPARE(std::count_if(programs.begin(), programs.end(),
                               [](QProcess* p) { return p->state() == QProcess::Running; }),
                 1);
    }
};

QTEST_GUILESS_MAIN(InstanceTest)
#include "tst_instance.moc"
