// The account service behind TLS with a certificate of a test CA: refused until that CA is configured.
#include "accountfixture.h"

#include <QFile>
#include <QProcess>

using namespace merovox;
using namespace merovox::accountservice;

namespace {

bool openssl(const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning().noquote() << process.readAll();
        return false;
    }
    return true;
}

} // namespace

class UserServiceTlsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_pki;

private slots:
    void initTestCase() {
        const QString dir = m_pki.path();
        QFile extensions(m_pki.filePath("server.ext"));
        QVERIFY(extensions.open(QIODevice::WriteOnly));
        // TLS clients match the host they connect to against subjectAltName, so the loopback
        // address needs its own IP entry beside the DNS name.
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                         "extendedKeyUsage=serverAuth\n");
        extensions.close();
        // Shared by the CA and server commands. -nodes leaves the private keys unencrypted, so
        // nothing stops to ask for a passphrase.
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        QVERIFY(openssl(QStringList{"req", "-x509"} + ec +
                            QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                        "/CN=Merovox Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                        dir));
        // This makes only a key and a signing request; the certificate comes from the next
        // command, which needs the CA files made above.
        QVERIFY(
            openssl(QStringList{"req"} + ec +
                        QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                    dir));
        // The extensions are passed with -extfile because x509 -req does not take them from the
        // request by default.
        QVERIFY(openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                         "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                        dir));
    }

    void refusedUntilTheTestCaIsConfigured() {
        AccountServiceProcess::Options options;
        options.tlsCert = m_pki.filePath("server.pem");
        options.tlsKey = m_pki.filePath("server.key");
        options.caFile = m_pki.filePath("ca.pem");
        AccountServiceProcess service(options);
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        QCOMPARE(service.origin().scheme(), QStringLiteral("https"));

        const QString email = QStringLiteral("kim@demo.merovox.test");
        {
            // This client differs from the later one only in lacking caFile. The expected kind is
            // Network, which shows that the connection failed and not the credentials, and no user
            // may be stored.
            ClientSide untrusting(configFor(service.origin()));
            const auto refused =
                await(untrusting.service().signIn(email, AccountServiceProcess::demoPassword(), false));
            QVERIFY(refused.failure);
            QCOMPARE(refused.failure->kind(), ServiceFailure::Kind::Network);
            QVERIFY(!untrusting.preferences->getUser());
        }
        Config config = configFor(service.origin());
        config.caFile = m_pki.filePath("ca.pem");
        ClientSide trusting(config);
        QCOMPARE(await(trusting.service().signIn(email, AccountServiceProcess::demoPassword(), false)).value,
                 std::optional<bool>(true));
        // The value is a nested optional: a failed request becomes nullopt through value_or, and a
        // successful one must still hold a list.
        QVERIFY(await(trusting.service().contactsList()).value.value_or(std::nullopt));
    }
};

QTEST_GUILESS_MAIN(UserServiceTlsTest)
#include "tst_userservicetls.moc"
