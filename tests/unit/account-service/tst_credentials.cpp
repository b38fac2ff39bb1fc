#include "credentials.h"

#include <QTest>

using namespace merovox::accountservice;

class CredentialsTest : public QObject {
    Q_OBJECT

private slots:
    void passwordHashVerifiesOnlyTheSamePassword() {
        const QString password = QString::fromUtf8("p+&%= ä");
        const QString hash = hashPassword(password);
        QVERIFY(!hash.contains(password));
        QVERIFY(verifyPassword(password, hash));
        QVERIFY(!verifyPassword(QStringLiteral("p+&%= a"), hash));
        QVERIFY(!verifyPassword(password, QStringLiteral("garbage")));
        QVERIFY(hashPassword(password) != hash); // salted
    }

    // RFC 2617 HA1 as Kamailio's auth_db compares it.
    void digestHashes() {
        QCOMPARE(digestHa1("201", "demo.merovox.test", "merovox-demo"),
                 QStringLiteral("7099d236ccaa9fa38186d4fc27613558"));
        QCOMPARE(digestHa1b("201", "demo.merovox.test", "merovox-demo"),
                 QStringLiteral("a70155bbeba23ef39321167af421af3f"));
    }

    void tokensAreFreshAndStoredHashed() {
        const QString a = newAccessToken();
        QCOMPARE(a.size(), 43);
        QVERIFY(a != newAccessToken());
        QCOMPARE(tokenHash(a), tokenHash(a));
        QVERIFY(!tokenHash(a).contains(a));
    }
};

QTEST_APPLESS_MAIN(CredentialsTest)
#include "tst_credentials.moc"
