/*
 * Starts the real program as a child process and judges it from outside: by its window on the X
 * server, the files and modes it leaves, its output and its exit code. Each case gets a new
 * temporary home from init(), and startProgram() points the child's configuration and data there,
 * so that preferencesFile() and boxesFile() name the files the program itself uses. Where a case
 * needs a started program, it waits for the window or the database files to appear, since a
 * running process alone says nothing about how far the start has got.
 */
#include "x11windows.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace merovox::testing;
using namespace std::chrono_literals;

// The real program under the test session's X server, each case with folders of its own.
class StartupTest : public QObject {
    Q_OBJECT

private:
    // Replaced before every test function and data row; dropping the old object also deletes its
    // folder, so no row sees files of another.
    std::unique_ptr<QTemporaryDir> m_home;

    QString preferencesFile() const { return m_home->filePath("config/Merovox/Merovox/preferences.ini"); }
    QString boxesFile() const {
        return m_home->filePath("data/Merovox/Merovox/userprofile/appdata/boxes.sqlite");
    }

    // Returns as soon as the process runs; the caller waits for whatever sign of progress it
    // needs.
    void startProgram(QProcess& program, const QString& platform, mode_t umask = 022,
                      const QProcessEnvironment& extra = {}, const QStringList& arguments = {}) {
        // Runs in the child before the program is loaded, so the mask applies to the program alone
        // and the test's own files keep the test's mask.
        program.setChildProcessModifier([umask] { ::umask(umask); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        // An empty value in `extra` means "unset": the variable is taken out, because a variable
        // set to nothing is not the same to a program as a missing one.
        for (const QString& name : extra.keys())
            if (extra.value(name).isEmpty())
                environment.remove(name);
        // Set after `extra`, so a caller cannot override these three. XDG_CACHE_HOME is not among
        // them and stays the session's unless `extra` sets it.
        environment.insert("QT_QPA_PLATFORM", platform);
        environment.insert("XDG_CONFIG_HOME", m_home->filePath("config"));
        environment.insert("XDG_DATA_HOME", m_home->filePath("data"));
        program.setProcessEnvironment(environment);
        program.setProgram(QStringLiteral(MEROVOX_PROGRAM));
        program.setArguments(arguments);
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
            // The block ends before the program starts because QSettings writes its values out at
            // the latest when it is destroyed.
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
        // A process ended by a signal's default action counts as CrashExit, so this holds only if
        // the program handles the signal and exits by itself.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QSettings preferences(preferencesFile(), QSettings::IniFormat);
        // A missing key also reads as false, so the flag may be reset or removed; CALLID has to be
        // gone.
        QCOMPARE(preferences.value("ZEMO").toBool(), false);
        QVERIFY(!preferences.contains("CALLID"));
    }

    // Whatever the umask, and whatever an earlier version left behind, the user's data is the user's only.
    void ownFilesAreTheUsersOnly_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("earlierFiles"); // files and folders left open to all by an earlier version
        // A file created with mode 0666 would end up 0644 under mask 022 and 0664 under 002, so
        // neither mask gives the expected 0600 by itself.
        QTest::newRow("umask 022, empty home") << 022 << false;
        QTest::newRow("umask 002, empty home") << 002 << false;
        QTest::newRow("umask 022, open files of an earlier version") << 022 << true;
    }

    void ownFilesAreTheUsersOnly() {
        QFETCH(int, umask);
        QFETCH(bool, earlierFiles);
        const QString preferencesFolder = QFileInfo(preferencesFile()).path();
        const QString boxesFolder = QFileInfo(boxesFile()).path();
        if (earlierFiles) {
            for (const QString& file : {preferencesFile(), boxesFile()}) {
                QVERIFY(QDir().mkpath(QFileInfo(file).path()));
                // Qt's permission digits are hexadecimal, for owner, user, group and others:
                // 0x7755 is mode 0755, and 0x6644 below is 0644.
                QVERIFY(QFile::setPermissions(QFileInfo(file).path(), QFile::Permissions(0x7755)));
                QFile created(file);
                QVERIFY(created.open(QIODevice::WriteOnly));
                QVERIFY(created.setPermissions(QFile::Permissions(0x6644)));
            }
        }

        QProcess program;
        startProgram(program, QStringLiteral("offscreen"), mode_t(umask));
        const QString wal = boxesFile() + "-wal";
        const QString shm = boxesFile() + "-shm";
        // SQLite keeps these two files beside the database while it is open in WAL mode and
        // normally removes them on the last close, so the modes are checked while the program
        // still runs.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(wal) && QFile::exists(shm), 15000);

        QStringList checked{preferencesFile(), boxesFile(), wal, shm, preferencesFolder, boxesFolder};
        // With earlier files the test made the upper folders itself, so only the two folders that
        // hold the files are checked.
        if (!earlierFiles) {
            // Every folder the program made on the way, from the first that was missing.
            for (QString folder = preferencesFolder; folder != m_home->path();
                 folder = QFileInfo(folder).path())
                checked.append(folder);
            // For the boxes these are appdata, userprofile, both Merovox folders and data; the
            // temporary home itself is left out.
            for (QString folder = boxesFolder; folder != m_home->path(); folder = QFileInfo(folder).path())
                checked.append(folder);
        }
        for (const QString& path : checked) {
            struct stat status {};
            QVERIFY2(::stat(QFile::encodeName(path).constData(), &status) == 0, qPrintable(path));
            const mode_t expected = S_ISDIR(status.st_mode) ? 0700 : 0600;
            // The mask 07777 also covers the setuid, setgid and sticky bits, so a stray one fails
            // the check too.
            QVERIFY2(
                (status.st_mode & 07777) == expected,
                qPrintable(QStringLiteral("%1 has mode %2").arg(path).arg(status.st_mode & 07777, 0, 8)));
        }

        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(preferencesFile()).constData(), &status) == 0);
        // Checked again after the exit, since a file rewritten during shutdown must keep its mode
        // as well.
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
    }

    // Without a runtime folder of the user's own, the socket that later starts hand their links to must not
    // land where another user could listen (the shared temporary folder, where a bare name goes): it goes to
    // a folder of the program's own, or there is none.
    void laterStartsNeverReachAForeignListener_data() {
        QTest::addColumn<QString>("runtime"); // "foreign": owned by another user; "unset"
        QTest::addColumn<bool>("openCache");  // the program's own folder for the socket is open to others
        QTest::newRow("runtime folder of another user") << "foreign" << false;
        QTest::newRow("no runtime folder") << "unset" << false;
        QTest::newRow("neither folder private") << "foreign" << true;
    }

    void laterStartsNeverReachAForeignListener() {
        QFETCH(QString, runtime);
        QFETCH(bool, openCache);
        const QString shared = m_home->filePath("tmp");
        QVERIFY(QDir().mkpath(shared));
        QLocalServer foreign;
        // Listens where a bare socket name leads once TMPDIR is the shared folder, so a wrong
        // choice by the program would show up as a connection here.
        QVERIFY(foreign.listen(shared + "/custom_identifier"));
        QProcessEnvironment environment;
        environment.insert("TMPDIR", shared);
        environment.insert("XDG_CACHE_HOME", m_home->filePath("cache"));
        if (runtime == QLatin1String("foreign")) {
            const QString folder = m_home->filePath("run");
            QVERIFY(QDir().mkpath(folder));
            // Without the right to change owners the two "foreign" rows are skipped; the "unset"
            // row still runs.
            if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
                QSKIP("only the superuser can give a folder to another user");
            environment.insert("XDG_RUNTIME_DIR", folder);
        } else {
            // The empty value makes startProgram() remove the variable.
            environment.insert("XDG_RUNTIME_DIR", QString());
        }
        const QString ownFolder = m_home->filePath("cache/Merovox/run");
        if (openCache) {
            QVERIFY(QDir().mkpath(ownFolder));
            QVERIFY(QFile::setPermissions(ownFolder, QFile::Permissions(0x7755)));
        }

        QProcess first;
        startProgram(first, QStringLiteral("offscreen"), 022, environment);
        // The first start needs its socket in place before the second looks for it; the boxes file
        // is taken as the sign of that, and the socket check below does not wait.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(boxesFile()), 30000);
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        startProgram(second, QStringLiteral("offscreen"), 022, environment, {"tel:555"});
        if (openCache) {
            // The later start runs on its own and says so.
            QByteArray log;
            // The condition is evaluated again and again and each read takes only what is new, so
            // the output is gathered in `log`; otherwise a message split between two reads would
            // be missed.
            QTRY_VERIFY_WITH_TIMEOUT((log += second.readAll()).contains("no hand-over"), 30000);
            QCOMPARE(second.state(), QProcess::Running);
            QVERIFY(!QFile::exists(ownFolder + "/custom_identifier"));
        } else {
            // The first start listens in the private cache folder, so the second hands over its
            // link and ends with 0.
            QVERIFY(QFile::exists(ownFolder + "/custom_identifier"));
            QVERIFY(second.waitForFinished(30000));
            QCOMPARE(second.exitCode(), 0);
        }
        // A zero wait sees only connections that have already arrived, which is enough here: the
        // second start has by now either handed over or given up on it.
        QVERIFY(!foreign.waitForNewConnection(0));

        for (QProcess* program : {&second, &first}) {
            // A second start that handed over its link has already ended and has no process left
            // to signal.
            if (program->state() == QProcess::NotRunning)
                continue;
            ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
            QVERIFY(program->waitForFinished(15000));
        }
        QCOMPARE(first.exitCode(), 0);
    }

    void unusablePreferencesEndWithAMessage() {
        // A folder in place of the preferences file cannot be opened for writing even by the
        // superuser, whom mere file permissions would not stop.
        QVERIFY(QDir().mkpath(preferencesFile()));
        QProcess program;
        // Offscreen: the message goes to the error stream only, no message box waits for a click.
        startProgram(program, QStringLiteral("offscreen"));
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(errors.contains(preferencesFile()) && errors.contains(QStringLiteral("folder")),
                 qPrintable(errors));
        // The program has to give up before it creates any boxes.
        QVERIFY(!QFile::exists(boxesFile()));
    }
};

// The test process itself needs no GUI application, as the windows belong to the child.
QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
