/*
 * Installs the build into a scratch prefix, makes its desktop entry the handler of three link
 * schemes inside a private session, and then opens links with xdg-open. One program is started for
 * the whole test and shared by the data rows; each row passes when that program logs the expected
 * number. The order in initTestCase matters: the session needs the installed files, and the xdg
 * tools need the session's environment.
 */
#include "programsession.h"
#include "x11windows.h"

#include <QDir>
#include <QTest>

using namespace merovox::testing;
using namespace std::chrono_literals;

// Links opened on the desktop (xdg-open, as a browser or a mail program does) reach the running program
// through the installed desktop entry, once it is the user's handler of the link's scheme.
class LinksTest : public QObject {
    Q_OBJECT

private:
    // Declared before the session, so it is destroyed after it and the installed files outlast the
    // session that uses them.
    QTemporaryDir m_prefix;
    std::unique_ptr<ProgramSession> m_session;
    QProcess* m_running = nullptr;
    // Everything read from the running program so far. It is kept across the data rows because
    // each read empties the process's buffer.
    QByteArray m_errors;

    struct Run {
        int exitCode = -1;
        QString output;
    };

    // Runs a tool in the session's environment, so m_session must be set. The exit code is -1 when
    // the tool timed out or crashed; the output then holds what it had written by that time.
    Run run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(m_session->environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return {-1, QString::fromLocal8Bit(process.readAll())};
        return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
    }

private slots:
    void initTestCase() {
        QVERIFY(m_prefix.isValid());
        // The session does not exist yet, so run() cannot be used for this step.
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"), {"--install", MEROVOX_BUILD_DIR, "--prefix", m_prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        m_session = std::make_unique<ProgramSession>();
        QVERIFY(m_session->isValid());
        const QString share = m_prefix.filePath(QStringLiteral("share"));
        // The scratch prefix comes first in both lists, so its program and desktop entry are found
        // before installed ones of the same name.
        m_session->setEnvironmentValue("PATH", m_prefix.filePath("bin") + ':' + qEnvironmentVariable("PATH"));
        m_session->setEnvironmentValue("XDG_DATA_DIRS", share + QStringLiteral(":/usr/share"));
        m_session->setProgram(m_prefix.filePath(QStringLiteral("bin/merovox")));

        for (const char* scheme : {"sip", "tel", "callto"}) {
            const QString type = QStringLiteral("x-scheme-handler/") + QLatin1String(scheme);
            const Run chosen = run(QStringLiteral("xdg-mime"), {"default", "merovox.desktop", type});
            QVERIFY2(chosen.exitCode == 0, qPrintable(chosen.output));
            // Asked back because an exit code of 0 alone does not show that the choice took
            // effect.
            QCOMPARE(run(QStringLiteral("xdg-mime"), {"query", "default", type}).output.trimmed(),
                     QStringLiteral("merovox.desktop"));
        }

        m_running = &m_session->start();
        QVERIFY(m_running->waitForStarted());
        X11Windows display;
        QVERIFY(display.waitForPaintedWindow(m_running->processId(), 30s));
    }

    void openedLinksReachTheRunningProgram_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("number");
        QTest::newRow("sip") << "sip:901"
                             << "901";
        QTest::newRow("tel with spaces") << "tel:+1 (555) 123-4567"
                                         << "15551234567";
        QTest::newRow("callto, encoded") << "callto:%2B4930123"
                                         << "24930123";
    }

    void openedLinksReachTheRunningProgram() {
        QFETCH(QString, link);
        QFETCH(QString, number);
        // The link travels as one argument without a shell, so its spaces and brackets need no
        // quoting.
        const Run opened = run(QStringLiteral("xdg-open"), {link});
        QVERIFY2(opened.exitCode == 0, qPrintable(opened.output));
        // The quotes are part of the match, so "901" is not found in a longer number such as
        // "9012".
        const QByteArray line = "Dial link from a later start: \"" + number.toUtf8() + "\"";
        QTRY_VERIFY_WITH_TIMEOUT((m_errors += m_running->readAllStandardError()).contains(line), 10000);
        QCOMPARE(m_running->state(), QProcess::Running);
    }

    void cleanupTestCase() { m_session.reset(); }
};

QTEST_GUILESS_MAIN(LinksTest)
#include "tst_links.moc"
