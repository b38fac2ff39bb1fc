// Signing in on a machine where no credential store answers (run with a session bus address that leads
// nowhere): the member still signs in and uses the account service for the session, and neither the token
// nor the password reaches the disk.
#include "accountfixture.h"

#include <QFile>

using namespace merovox;
using namespace merovox::accountservice;

class SignInWithoutCredentialStoreTest : public QObject {
    Q_OBJECT

private slots:
    void signsInForTheSessionOnly() {
        AccountServiceProcess service;
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        ClientSide client(configFor(service.origin()));

        const auto signedIn = await(client.service().signIn(QStringLiteral("alex@demo.merovox.test"),
                                                            AccountServiceProcess::demoPassword(), true));
        QCOMPARE(signedIn.value, std::optional<bool>(true));
        const std::optional<QString> token = client.preferences->getToken();
        QVERIFY(token && !token->isEmpty());
        const auto contacts = await(client.service().contactsList());
        QVERIFY(contacts.value && *contacts.value && (**contacts.value)->size() > 0);
        QCOMPARE(client.preferences->getToken(), token); // no re-sign-in was needed

        const QFuture<void> ready = client.preferences->whenReady();
        QVERIFY(QTest::qWaitFor([&] { return ready.isFinished(); }, 30000));
        QFile file(client.dir.filePath(QStringLiteral("preferences.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        QVERIFY(contents.contains("member_id"));
        QVERIFY(!contents.contains(token->toUtf8()));
        QVERIFY(!contents.contains(AccountServiceProcess::demoPassword().toUtf8()));
    }
};

QTEST_GUILESS_MAIN(SignInWithoutCredentialStoreTest)
#include "tst_signinnocredentialstore.moc"
