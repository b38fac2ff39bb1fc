/*
 * Plays the desktop panel for the real program: the test process holds the watcher name on the
 * session bus, and each test starts a program that registers its tray entry there. Clicks and menu
 * picks go out through the panel, while their effect is read from the X server's stacking order or
 * the process's exit. Because the panel lives in this process, waiting is done with QTest::qWait,
 * which keeps the event loop turning so that bus calls are answered.
 */
#include "programsession.h"
#include "traypanel.h"
#include "x11stack.h"
#include "x11windows.h"

#include <QElapsedTimer>
#include <QTest>
#include <csignal>

using namespace merovox::testing;
using namespace std::chrono_literals;

// The tray entry as a desktop panel shows it, and the ways out of the program.
class TrayTest : public QObject {
    Q_OBJECT

private:
    X11Windows m_display;
    X11Stack m_stack;
    TrayPanel m_panel;

    struct Running {
        QProcess* program = nullptr;
        X11Windows::Window window;
        QString entry;
    };

    // Starts the program and waits for its window and its tray entry.
    std::optional<Running> start(ProgramSession& session) {
        Running running;
        running.program = &session.start();
        if (!running.program->waitForStarted())
            return std::nullopt;
        // The panel answers the program's calls while the test waits, so the test waits in its event loop.
        const qint64 pid = running.program->processId();
        // Window and entry may appear in either order. Each is looked for until found, and both
        // share the same 30 seconds.
        std::optional<X11Windows::Window> window;
        std::optional<QString> entry;
        QElapsedTimer waited;
        waited.start();
        while (!(window && entry) && waited.elapsed() < 30000) {
            QTest::qWait(20);
            if (!window)
                window = m_display.paintedWindow(pid);
            if (!entry)
                entry = m_panel.entryOf(pid);
        }
        if (!window || !entry)
            return std::nullopt;
        running.window = *window;
        running.entry = *entry;
        return running;
    }

    // Polls with qWait so that the panel can still answer calls while the program shuts down. A
    // timeout, a crash and a non-zero exit code all give false.
    static bool endsWithZero(QProcess& program) {
        QElapsedTimer waited;
        waited.start();
        while (program.state() != QProcess::NotRunning && waited.elapsed() < 15000)
            QTest::qWait(10);
        return program.state() == QProcess::NotRunning && program.exitStatus() == QProcess::NormalExit &&
               program.exitCode() == 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_display.isConnected());
        QVERIFY(m_stack.isConnected());
        // Must come before any program starts, since its tray entry needs a watcher to register
        // with.
        QVERIFY2(m_panel.open(), "another panel holds the StatusNotifierWatcher name");
    }

    void theEntryOffersShowAndExit() {
        ProgramSession session;
        const auto running = start(session);
        QVERIFY(running);
        const auto menu = m_panel.menu(running->entry);
        QStringList labels;
        for (const auto& item : menu)
            labels.append(item.label);
        QCOMPARE(labels, (QStringList{"Show", "Exit "}));
        QCOMPARE(m_panel.property(running->entry, "Title").toString(), QStringLiteral("Merovox"));
        QCOMPARE(m_panel.tooltip(running->entry), (QStringList{QString(), QString()}));
        const QList<int> iconSizes = m_panel.iconSizes(running->entry);
        // Other sizes are allowed beside these two; the failure message gives only how many sizes
        // there were.
        QVERIFY2(iconSizes.contains(16) && iconSizes.contains(32),
                 qPrintable(QString::number(iconSizes.size())));
    }

    void aClickAndShowBringTheWindowToTheFrontARightClickDoesNot() {
        ProgramSession session;
        const auto running = start(session);
        QVERIFY(running);

        quint32 cover = m_stack.coverScreen();
        QVERIFY(m_panel.rightClick(running->entry));
        // A raise that must not happen cannot be polled for, so half a second is allowed for it to
        // show.
        QTest::qWait(500);
        QVERIFY(m_stack.isAbove(cover, running->window.id));

        QVERIFY(m_panel.click(running->entry));
        QTRY_VERIFY_WITH_TIMEOUT(m_stack.isAbove(running->window.id, cover), 10000);

        // The click has already put the window above the first cover, so without a new one the
        // check after "Show" would pass at once.
        cover = m_stack.coverScreen();
        QVERIFY(m_panel.pick(running->entry, "Show"));
        QTRY_VERIFY_WITH_TIMEOUT(m_stack.isAbove(running->window.id, cover), 10000);
        QCOMPARE(running->program->state(), QProcess::Running);
    }

    void exitEndsTheProgramWithZero() {
        ProgramSession session;
        const auto running = start(session);
        QVERIFY(running);
        QVERIFY(m_panel.pick(running->entry, "Exit "));
        QVERIFY(endsWithZero(*running->program));
    }

    void closingThroughTheSystemEndsTheProgramWithZero() {
        ProgramSession session;
        const auto running = start(session);
        QVERIFY(running);
        // Takes the way of a window's close button, a message to the window itself, without
        // touching the tray menu.
        m_stack.requestClose(running->window.id);
        QVERIFY(endsWithZero(*running->program));
    }
};

QTEST_GUILESS_MAIN(TrayTest)
#include "tst_tray.moc"
