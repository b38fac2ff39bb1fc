/*
 * Builds the Debian package with cpack, unpacks it into a temporary folder and checks the result
 * from several sides: control fields, file list, validity of the desktop entry and metadata, and a
 * real start of the unpacked program. initTestCase produces the package file and the unpacked tree
 * that the other tests read, so nothing else can pass without it. The tests leave that tree
 * unchanged and do not depend on each other's order.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

// The Debian package made from this build, unpacked into a scratch root as dpkg would install it.
class PackageTest : public QObject {
    Q_OBJECT

private:
    // Holds both the cpack output and the unpacked root, and removes them when the test object
    // goes.
    QTemporaryDir m_work;
    QString m_package;
    QString root() const { return m_work.filePath(QStringLiteral("root")); }

    struct Run {
        int exitCode = -1;
        QString output;
    };

    // Standard error is merged into the output so that failure messages show it. The exit code is
    // -1 for a timeout or a crash.
    static Run run(const QString& program, const QStringList& arguments, int timeoutMs = 240000) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
            return {-1, QString::fromLocal8Bit(process.readAll())};
        return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
    }

private slots:
    void initTestCase() {
        QVERIFY(m_work.isValid());
        const QString output = m_work.filePath(QStringLiteral("package"));
        const Run cpack = run(QStringLiteral("cpack"), {"--config", MEROVOX_CPACK_CONFIG, "-B", output});
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
        const QStringList packages = QDir(output).entryList({"merovox_*.deb"}, QDir::Files);
        // Exactly one match is required, since the next line takes the first and a second package
        // would make that choice arbitrary.
        QCOMPARE(packages.size(), 1);
        m_package = QDir(output).filePath(packages.first());
        // With -x dpkg only extracts the files: no root rights are needed, no maintainer scripts
        // run and dependencies are not checked.
        const Run unpack = run(QStringLiteral("dpkg"), {"-x", m_package, root()});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
    }

    void dependenciesAreComputedAndNamed() {
        // Asked for a single field, dpkg-deb prints just its value, without the field name. The
        // names are looked for as substrings, so version limits beside them do not matter.
        const Run depends = run(QStringLiteral("dpkg-deb"), {"-f", m_package, "Depends"});
        QCOMPARE(depends.exitCode, 0);
        // From the linked libraries (dpkg-shlibdeps) and from what is loaded at run time.
        for (const char* package :
             {"libqt6core6", "libqt6quick6", "libqt6widgets6", "libqt6keychain1",
              "qml6-module-qtquick-controls", "qml6-module-qtquick-dialogs",
              "qml6-module-qt-labs-folderlistmodel", "qt6-qpa-plugins", "libqt6sql6-sqlite"})
            QVERIFY2(depends.output.contains(QLatin1String(package)), qPrintable(depends.output));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {"-f", m_package, "Package"}).output.trimmed(),
                 QStringLiteral("merovox"));
    }

    void everyFileIsInItsPlace_data() {
        QTest::addColumn<QString>("path");
        // One row for each path, so a missing file is reported by name and the others are still
        // checked.
        for (const char* path :
             {"usr/bin/merovox", "usr/lib/merovox/libapp.so", "usr/share/applications/merovox.desktop",
              "usr/share/metainfo/org.merovox.Merovox.metainfo.xml",
              "usr/share/icons/hicolor/scalable/apps/merovox.svg",
              "usr/share/icons/hicolor/16x16/apps/merovox.png",
              "usr/share/icons/hicolor/48x48/apps/merovox.png",
              "usr/share/icons/hicolor/256x256/apps/merovox.png"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void everyFileIsInItsPlace() {
        QFETCH(QString, path);
        const QFileInfo file(QDir(root()).filePath(path));
        QVERIFY2(file.isFile() && file.size() > 0, qPrintable(file.filePath()));
    }

    void desktopEntryAndMetadataValidate() {
        const Run entry = run(QStringLiteral("desktop-file-validate"),
                              {QDir(root()).filePath("usr/share/applications/merovox.desktop")});
        // The validator can print warnings and still exit with 0, so its output must be empty as
        // well.
        QVERIFY2(entry.exitCode == 0 && entry.output.isEmpty(), qPrintable(entry.output));
        const Run metadata =
            run(QStringLiteral("appstreamcli"),
                {"validate", "--no-net",
                 QDir(root()).filePath("usr/share/metainfo/org.merovox.Merovox.metainfo.xml")});
        QVERIFY2(metadata.exitCode == 0, qPrintable(metadata.output));
    }

    void theDesktopEntryHandlesDialLinks() {
        QFile file(QDir(root()).filePath("usr/share/applications/merovox.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray entry = file.readAll();
        // The line breaks on both sides tie the match to a whole line: "TryExec=merovox %u" or
        // further arguments after %u would not match.
        QVERIFY(entry.contains("\nExec=merovox %u\n"));
        QVERIFY(entry.contains(
            "\nMimeType=x-scheme-handler/sip;x-scheme-handler/tel;x-scheme-handler/callto;\n"));
        QVERIFY(entry.contains("\nIcon=merovox\n"));
    }

    void theInstalledProgramStarts() {
        // The program finds its library in the scratch root through its own run path, not the build's.
        const QString program = QDir(root()).filePath("usr/bin/merovox");
        // ldd shows where the loader finds each library. The expected path keeps its "bin/../lib"
        // part because the loader does not shorten a run path that starts from the program's own
        // folder.
        const Run libraries = run(QStringLiteral("ldd"), {program});
        QVERIFY2(libraries.exitCode == 0 && !libraries.output.contains("not found") &&
                     libraries.output.contains(QDir(root()).filePath("usr/bin/../lib/merovox/libapp.so")),
                 qPrintable(libraries.output));

        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir("run"));
        // A runtime folder is meant to be open to its owner only, mode 0700, whatever the umask
        // gave it.
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        // Qt's offscreen platform lets the program start without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Declared after the home folder, so when a check fails and returns early, the process is
        // killed before its folder is removed.
        QProcess started;
        started.setProcessEnvironment(environment);
        started.start(program, {});
        QVERIFY(started.waitForStarted());
        // The file's appearance marks the program as up; SIGTERM is sent only after that.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath("run/custom_identifier")), 30000);
        ::kill(static_cast<pid_t>(started.processId()), SIGTERM);
        QVERIFY(started.waitForFinished(15000));
        // A process ended by an unhandled signal counts as a crash exit, so this also shows that
        // SIGTERM was handled.
        QCOMPARE(started.exitStatus(), QProcess::NormalExit);
        QCOMPARE(started.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
