#include "x11windows.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace merovox::testing;
using namespace std::chrono_literals;

// The real program under the test session's X server, each case with folders of its own.
class StartupTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;

    QString preferencesFile() const { return m_home->filePath("config/Merovox/Merovox/preferences.ini"); }
    QString boxesFile() const {
        return m_home->filePath("data/Merovox/Merovox/userprofile/appdata/boxes.sqlite");
    }

    void startProgram(QProcess& program, const QString& platform) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", platform);
        environment.insert("XDG_CONFIG_HOME", m_home->filePath("config"));
        environment.insert("XDG_DATA_HOME", m_home->filePath("data"));
        program.setProcessEnvironment(environment);
        program.setProgram(QStringLiteral(MEROVOX_PROGRAM));
        program.start();
        QVERIFY(program.waitForStarted());
    }

private slots:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
    }

    void showsItsWindowAndEndsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void showsItsWindowAndEndsCleanlyOnSignal() {
        QFETCH(int, signalNumber);
        {
            QSettings leftover(preferencesFile(), QSettings::IniFormat);
            leftover.setValue("ZEMO", true);
            leftover.setValue("CALLID", "call-7");
        }

        QProcess program;
        startProgram(program, QStringLiteral("xcb"));
        X11Windows display;
        QVERIFY(display.isConnected());
        const auto window = display.waitForPaintedWindow(program.processId(), 30s);
        QVERIFY2(window, program.readAllStandardError().constData());
        QCOMPARE(window->title, QStringLiteral("Merovox"));
        QCOMPARE(window->geometry.size(), QSize(400, 662));

        // The boxes open right after the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(boxesFile()), 10000);

        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QSettings preferences(preferencesFile(), QSettings::IniFormat);
        QCOMPARE(preferences.value("ZEMO").toBool(), false);
        QVERIFY(!preferences.contains("CALLID"));
    }

    void unusablePreferencesEndWithAMessage() {
        QVERIFY(QDir().mkpath(preferencesFile()));
        QProcess program;
        // Offscreen: the message goes to the error stream only, no message box waits for a click.
        startProgram(program, QStringLiteral("offscreen"));
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(errors.contains(preferencesFile()) && errors.contains(QStringLiteral("folder")),
                 qPrintable(errors));
        QVERIFY(!QFile::exists(boxesFile()));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
