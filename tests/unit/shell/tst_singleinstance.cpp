/*
 * Checks that a later start hands its arguments to the one already running, over a local socket,
 * and that the socket lives only where other users cannot reach it. A test builds SingleInstance
 * objects on a path below one temporary folder, asks each to hand over first and lets it listen
 * only if nobody took the arguments. Results are read from isListening, from a signal spy or from
 * file modes. Some tests change the umask or the environment, which belong to the whole process,
 * so the order of change, call and restoring matters.
 */
#include "shell/launchmessage.h"
#include "shell/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace merovox;

// Two instances in one process, over a real socket in a private folder.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private:
    // Shared by all test functions and data rows, as Qt Test runs them on one object. QDir().mkdir
    // returns false for a folder that exists, so rows that make one use names of their own.
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("custom_identifier")); }

    // Writes `message` on a connection of its own, as a foreign client would, and closes it.
    void send(const QByteArray& message) {
        // A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
        // goes on.
        QLocalSocket socket;
        socket.connectToServer(path());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(message);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
    }

private slots:
    void cleanup() { QFile::remove(path()); }

    void aSecondStartHandsItsArgumentsOver() {
        SingleInstance first(path());
        // With nobody listening the hand-over returns false, which tells this start to listen
        // itself.
        QVERIFY(!first.handOverToRunningInstance({}));
        first.listen();
        QVERIFY(first.isListening());
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);

        SingleInstance second(path());
        // QSignalSpy::wait counts only signals that arrive during the wait. The hand-over must
        // therefore succeed before the first instance has run its event loop, and the arguments
        // follow while the spy waits.
        QVERIFY(second.handOverToRunningInstance({"tel:+1 (555) 123-4567", "--x"}));
        QVERIFY(!second.isListening());
        QVERIFY(received.wait(5000));
        QCOMPARE(received.takeFirst().first().toStringList(), (QStringList{"tel:+1 (555) 123-4567", "--x"}));

        SingleInstance third(path());
        // A start without arguments is still reported, with an empty list.
        QVERIFY(third.handOverToRunningInstance({}));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.takeFirst().first().toStringList(), QStringList());
    }

    void onlyThisUserReachesTheSocketAndItsFolder_data() {
        // A mask of 022 would leave a 0666 file at 0644 and a 0777 folder at 0755, and 000 would
        // remove nothing, so the expected modes cannot come from the umask.
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 002") << 002;
        QTest::newRow("umask 000") << 000;
    }

    // The runtime files get the modes of every other file the program keeps: a folder it makes is 0700, the
    // lock a start holds while it looks for a running instance and the socket it then listens on are 0600.
    void onlyThisUserReachesTheSocketAndItsFolder() {
        QFETCH(int, mask);
        const mode_t previous = ::umask(mask);
        const QString folder = m_dir.filePath(QStringLiteral("run/merovox"));
        const QString socketPath = folder + QStringLiteral("/custom_identifier");
        // Gives 0 for a missing file or one of another owner. S_ISDIR, S_ISREG and S_ISSOCK all
        // fail on 0, so the type checks below cover existence and owner too.
        const auto modeOf = [](const QString& path) {
            struct stat status = {};
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 && status.st_uid == ::getuid()
                       ? status.st_mode
                       : mode_t(0);
        };

        SingleInstance first(socketPath);
        QVERIFY(!first.handOverToRunningInstance({}));
        const mode_t folderMode = modeOf(folder);
        // Read before listen, as this is the moment at which the lock file is expected to exist.
        const mode_t lockMode = modeOf(socketPath + QStringLiteral(".lock"));
        first.listen();
        const mode_t socketMode = modeOf(socketPath);
        ::umask(previous);

        QVERIFY(S_ISDIR(folderMode));
        QCOMPARE(folderMode & 07777, mode_t(0700));
        QVERIFY(S_ISREG(lockMode));
        QCOMPARE(lockMode & 07777, mode_t(0600));
        QVERIFY(first.isListening());
        QVERIFY(S_ISSOCK(socketMode));
        QCOMPARE(socketMode & (S_IRWXG | S_IRWXO), mode_t(0));
    }

    void whatACrashLeftBehindIsReplaced_data() {
        QTest::addColumn<bool>("socketFile");
        QTest::newRow("socket nobody listens on") << true;
        QTest::newRow("plain file") << false;
    }

    void whatACrashLeftBehindIsReplaced() {
        QFETCH(bool, socketFile);
        const QByteArray name = QFile::encodeName(path());
        if (socketFile) {
            // Binding creates the socket file and closing the descriptor leaves it there, so the
            // path exists but a connection to it is refused.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        } else {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Without a leftover in place the rest would pass as an ordinary first start.
        QVERIFY(QFile::exists(path()));

        SingleInstance first(path());
        QVERIFY(!first.handOverToRunningInstance({}));
        first.listen();
        QVERIFY(first.isListening());
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        SingleInstance second(path());
        QVERIFY(second.handOverToRunningInstance({"sip:901"}));
        QVERIFY(received.wait(5000));
    }

    // A folder that another user can reach, or the shared temporary folder a bare name lands in: whoever
    // listens there would receive a later start's arguments, so neither a hand-over nor a listen happens.
    void aFolderOthersCouldReachIsNotUsed_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to others") << "open";
        QTest::newRow("owned by another user") << "foreign";
        QTest::newRow("a symbolic link") << "link";
        QTest::newRow("a bare name in the temporary folder") << "bare";
    }

    void aFolderOthersCouldReachIsNotUsed() {
        QFETCH(QString, kind);
        const QString folder = m_dir.filePath(kind);
        QString socketPath = folder + QStringLiteral("/custom_identifier");
        // In the link row the two paths differ: the listener sits in the real folder and the start
        // goes through the link, so following the link would reach it.
        QString listenerPath = socketPath;
        QVERIFY(QDir().mkdir(folder));
        if (kind == QLatin1String("open")) {
            // Qt's hex digits stand for owner, user, group and others, so 0x7755 is mode 0755:
            // others may enter but not write, and that is already too much.
            QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7755)));
        } else if (kind == QLatin1String("foreign")) {
            if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
                QSKIP("only the superuser can give a folder to another user");
        } else if (kind == QLatin1String("link")) {
            socketPath = m_dir.filePath(QStringLiteral("linked/custom_identifier"));
            QVERIFY(QFile::link(folder, m_dir.filePath(QStringLiteral("linked"))));
        } else {
            socketPath = QStringLiteral("custom_identifier");
            // QDir::tempPath reads TMPDIR, so the bare name lands in this test's folder instead of
            // the real temporary one.
            qputenv("TMPDIR", QFile::encodeName(folder));
            listenerPath = QDir(QDir::tempPath()).filePath(socketPath);
            QCOMPARE(listenerPath, folder + QStringLiteral("/custom_identifier"));
        }
        QLocalServer foreign;
        QVERIFY(foreign.listen(listenerPath));

        SingleInstance start(socketPath);
        const bool handedOver = start.handOverToRunningInstance({"tel:555"});
        start.listen();
        qunsetenv("TMPDIR");
        QVERIFY(!handedOver);
        QVERIFY(!start.isListening());
        QVERIFY(foreign.isListening());
        // A wait of 0 ms only looks for a queued connection: the start must not even have
        // connected, whatever its return value says.
        QVERIFY(!foreign.waitForNewConnection(0));
    }

    void theSocketStaysInAFolderOfTheUsersOwn_data() {
        QTest::addColumn<QString>("runtime"); // XDG_RUNTIME_DIR, below the test's folder
        QTest::addColumn<int>("mode");        // of that folder; 0: missing
        QTest::addColumn<bool>("used");       // the socket goes there, else to the cache folder
        QTest::newRow("private") << "run-private" << 0700 << true;
        QTest::newRow("missing") << "run-missing" << 0 << true;
        QTest::newRow("open to others") << "run-open" << 0755 << false;
        QTest::newRow("not set") << "" << 0 << false;
    }

    void theSocketStaysInAFolderOfTheUsersOwn() {
        QFETCH(QString, runtime);
        QFETCH(int, mode);
        QFETCH(bool, used);
        // An empty name must stay empty, since filePath would turn it into the test folder itself.
        const QString runtimeFolder = runtime.isEmpty() ? QString() : m_dir.filePath(runtime);
        if (mode != 0) {
            QVERIFY(QDir().mkdir(runtimeFolder));
            QVERIFY(QFile::setPermissions(runtimeFolder, QFile::Permissions(mode == 0700 ? 0x7700 : 0x7755)));
        }
        // The variables are changed for this one call, with no check in between that could return
        // before they are put back.
        const QString path = [&] {
            const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
            const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
            const QString chosen = SingleInstance::defaultServerPath();
            qputenv("XDG_RUNTIME_DIR", runtimeBefore);
            qputenv("XDG_CACHE_HOME", cacheBefore);
            return chosen;
        }();

        QCOMPARE(path, used ? runtimeFolder + QStringLiteral("/custom_identifier")
                            : m_dir.filePath(QStringLiteral("cache/Merovox/run/custom_identifier")));
        SingleInstance first(path);
        QVERIFY(!first.handOverToRunningInstance({}));
        first.listen();
        QVERIFY(first.isListening());
        struct stat status = {};
        // lstat does not follow a link, so the mode is that of the folder itself, also where the
        // test made none.
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
        SingleInstance second(path);
        QVERIFY(second.handOverToRunningInstance({"sip:901"}));
    }

    void malformedMessagesAreDroppedAndTheNextOneStillArrives_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("not JSON") << QByteArray("tel:555");
        QTest::newRow("a JSON object") << QByteArray("{\"url\":\"tel:555\"}");
        QTest::newRow("nothing") << QByteArray();
        // The length is given because the text starts with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("binary") << QByteArray("\0\xff\x01[", 4);
        // Well-formed as a JSON array of one string, so only its size speaks against it.
        QTest::newRow("a huge array") << "[\"" + QByteArray(4 * launchmessage::kMaxSize, '5') + "\"]";
    }

    void malformedMessagesAreDroppedAndTheNextOneStillArrives() {
        QFETCH(QByteArray, message);
        SingleInstance first(path());
        QVERIFY(!first.handOverToRunningInstance({}));
        first.listen();
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);

        send(message);
        // A dropped message gives no signal to wait for, so the event loop simply runs long enough
        // for a wrong one to show up.
        QTest::qWait(200);
        QCOMPARE(received.count(), 0);

        SingleInstance second(path());
        QVERIFY(second.handOverToRunningInstance({"sip:901"}));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toStringList(), QStringList{"sip:901"});
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
