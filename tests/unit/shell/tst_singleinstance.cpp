#include "shell/launchmessage.h"
#include "shell/singleinstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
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
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("custom_identifier")); }

    // Writes `message` on a connection of its own, as a foreign client would, and closes it.
    void send(const QByteArray& message) {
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
        QVERIFY(!first.handOverToRunningInstance({}));
        first.listen();
        QVERIFY(first.isListening());
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);

        SingleInstance second(path());
        QVERIFY(second.handOverToRunningInstance({"tel:+1 (555) 123-4567", "--x"}));
        QVERIFY(!second.isListening());
        QVERIFY(received.wait(5000));
        QCOMPARE(received.takeFirst().first().toStringList(), (QStringList{"tel:+1 (555) 123-4567", "--x"}));

        SingleInstance third(path());
        QVERIFY(third.handOverToRunningInstance({}));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.takeFirst().first().toStringList(), QStringList());
    }

    void onlyThisUserReachesTheSocket() {
        SingleInstance first(path());
        QVERIFY(!first.handOverToRunningInstance({}));
        first.listen();
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(path()).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_uid, ::getuid());
        QCOMPARE(status.st_mode & (S_IRWXG | S_IRWXO), 0u);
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

    void malformedMessagesAreDroppedAndTheNextOneStillArrives_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("not JSON") << QByteArray("tel:555");
        QTest::newRow("a JSON object") << QByteArray("{\"url\":\"tel:555\"}");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("binary") << QByteArray("\0\xff\x01[", 4);
        QTest::newRow("a huge array") << "[\"" + QByteArray(4 * launchmessage::kMaxSize, '5') + "\"]";
    }

    void malformedMessagesAreDroppedAndTheNextOneStillArrives() {
        QFETCH(QByteArray, message);
        SingleInstance first(path());
        QVERIFY(!first.handOverToRunningInstance({}));
        first.listen();
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);

        send(message);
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
