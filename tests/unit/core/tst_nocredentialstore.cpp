#include "core/preferences.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace merovox;

namespace {

QStringList g_messages;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_messages.append(message);
}

} // namespace

// Runs with a session bus address that leads nowhere, as on a headless machine without a Secret Service.
class NoCredentialStoreTest : public QObject {
    Q_OBJECT

private slots:
    void secretsAreWrittenNowhere() {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("preferences.ini"));
        const QString password = QStringLiteral("never-on-disk-42");
        const QString token = QStringLiteral("bearer-token-never-on-disk");
        const auto data =
            QJsonDocument::fromJson(
                QStringLiteral(R"({"username":"201","token":"%1","member_id":17})").arg(token).toUtf8())
                .object();

        qInstallMessageHandler(collect);
        {
            Preferences preferences(fileName, QStringLiteral("merovox-test"));
            QVERIFY(!preferences.open());
            const auto stored = preferences.setUser(data, password, QStringLiteral("alex@demo.merovox.test"));
            QVERIFY(QTest::qWaitFor([&] { return stored.isFinished(); }, 30000));
            QVERIFY(stored.result());
            // This session still knows the password and the token, so it can keep registering and calling
            // the account service.
            QCOMPARE(preferences.getUser()->password, password);
            QCOMPARE(preferences.getToken(), token);
        }
        qInstallMessageHandler(nullptr);

        QCOMPARE(g_messages.size(), 1);
        QVERIFY2(g_messages.first().contains(QStringLiteral("No credential store")),
                 qPrintable(g_messages.first()));
        QVERIFY(!g_messages.first().contains(password));
        QVERIFY(!g_messages.first().contains(token));

        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        QVERIFY(contents.contains("member_id"));
        QVERIFY(!contents.contains(password.toUtf8()));
        QVERIFY(!contents.contains(token.toUtf8()));

        // After a restart the user has to sign in again.
        Preferences restarted(fileName, QStringLiteral("merovox-test"));
        QVERIFY(!restarted.open());
        QVERIFY(QTest::qWaitFor([&] { return restarted.whenReady().isFinished(); }, 30000));
        QVERIFY(!restarted.getUser());
    }
};

QTEST_GUILESS_MAIN(NoCredentialStoreTest)
#include "tst_nocredentialstore.moc"
