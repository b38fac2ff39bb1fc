// Reading the fingerprints of a remote description and judging a DTLS peer's certificate by them, on a
// fixed self-signed certificate whose fingerprints OpenSSL computed.
#include <QtTest>
#include <media/certificatecheck.h>

using namespace merovox::media::dtls;
using Verdict = CertificateCheck::Verdict;

namespace {

constexpr char kCertificate[] = "-----BEGIN CERTIFICATE-----\n"
                                "MIIBgzCCASmgAwIBAgIUbItfSXktvICqZXTDO04P6tKtscwwCgYIKoZIzj0EAwIw\n"
                                "FzEVMBMGA1UEAwwMbWVyb3ZveC10ZXN0MB4XDTI3MDEwMzE0MTk1OFoXDTM2MTIz\n"
                                "MTE0MTk1OFowFzEVMBMGA1UEAwwMbWVyb3ZveC10ZXN0MFkwEwYHKoZIzj0CAQYI\n"
                                "KoZIzj0DAQcDQgAEdso70TEsvbTMHSrZtwWHt/mTwTJ7j0KXXowoQKwbLNROrb2m\n"
                                "7aeNplRZNXi6r+cUW9/MbUOiayBUya9PcFk+QaNTMFEwHQYDVR0OBBYEFDC41W0Z\n"
                                "JMob20Rz2XZLPZF/1dGbMB8GA1UdIwQYMBaAFDC41W0ZJMob20Rz2XZLPZF/1dGb\n"
                                "MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIhANtCjucj+xfbk+Hg\n"
                                "40ddStNhSti1lFRFMJPt+rnZdlueAiBt6kTMY+nnjoJ6J0eGtAFjq7zoCRpNnctJ\n"
                                "xoj9twr80Q==\n"
                                "-----END CERTIFICATE-----\n";

const QString kSha1 = QStringLiteral("sha-1 2C:A3:2D:B6:E2:62:DB:28:8D:16:A3:F8:AF:07:47:01:95:DF:8B:3F");
const QString kSha256 =
    QStringLiteral("sha-256 2A:E0:40:B5:8E:F5:CC:1D:78:55:43:42:B8:4B:4F:06:B1:A0:8E:C0:C3:18:"
                   "FE:20:8A:1C:43:1C:AE:F5:A4:40");
const QString kSha384 =
    QStringLiteral("sha-384 58:90:5C:AA:A2:B3:75:6C:53:D3:AC:D0:FE:86:9A:DB:F0:2D:C7:19:DC:09:"
                   "13:1A:BE:49:0E:69:97:84:38:18:45:82:26:E1:AD:3B:D9:81:B6:F2:C2:07:34:58:"
                   "19:1B");
const QString kSha512 =
    QStringLiteral("sha-512 D3:D2:9C:67:42:3F:07:28:D4:BC:FB:86:0D:54:E2:64:7B:0C:A2:3A:A6:E8:"
                   "7B:EE:2B:45:B2:23:C7:A6:00:19:8E:86:CD:E2:AF:73:E9:FC:BD:23:27:42:E1:57:"
                   "A2:34:AE:DE:D1:33:3B:A3:60:88:A7:CF:32:95:8C:9B:2B:01");

// The same digest with its first byte changed, as a relay rewriting the SDP would leave it.
QString altered(const QString& fingerprint) {
    QString changed = fingerprint;
    const qsizetype at = changed.indexOf(QLatin1Char(' ')) + 1;
    changed[at] = changed[at] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    return changed;
}

QString description(const QStringList& sessionLevel, const QStringList& mediaLevel) {
    QString sdp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
    for (const QString& value : sessionLevel)
        sdp += QStringLiteral("a=fingerprint:") + value + QStringLiteral("\r\n");
    sdp += QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=setup:actpass\r\n");
    for (const QString& value : mediaLevel)
        sdp += QStringLiteral("a=fingerprint:") + value + QStringLiteral("\r\n");
    return sdp;
}

} // namespace

class CertificateCheckTest : public QObject {
    Q_OBJECT
private slots:
    void readsFingerprintValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("read");
        QTest::newRow("sha-1") << kSha1 << true;
        QTest::newRow("sha-256") << kSha256 << true;
        QTest::newRow("sha-384") << kSha384 << true;
        QTest::newRow("sha-512") << kSha512 << true;
        QTest::newRow("hash name and digits in lower case") << kSha256.toLower() << true;
        QTest::newRow("hash name in upper case")
            << QString(kSha256).replace(0, 7, QStringLiteral("SHA-256")) << true;
        QTest::newRow("md5 is not taken")
            << QStringLiteral("md5 2C:A3:2D:B6:E2:62:DB:28:8D:16:A3:F8:AF:07:47:01") << false;
        QTest::newRow("sha-224 is not taken")
            << QStringLiteral("sha-224 ") + QStringList(28, QStringLiteral("AB")).join(QLatin1Char(':'))
            << false;
        QTest::newRow("one byte short") << kSha256.chopped(3) << false;
        QTest::newRow("one byte long") << kSha256 + QStringLiteral(":AB") << false;
        QTest::newRow("digest of another function's length")
            << QStringLiteral("sha-256 ") + kSha1.mid(6) << false;
        QTest::newRow("not hex") << QString(kSha256).replace(8, 2, QStringLiteral("ZZ")) << false;
        QTest::newRow("no colons") << QString(kSha256).remove(QLatin1Char(':')) << false;
        QTest::newRow("hash name only") << QStringLiteral("sha-256") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void readsFingerprintValues() {
        QFETCH(QString, value);
        QFETCH(bool, read);
        QCOMPARE(parseFingerprint(value).has_value(), read);
    }

    // RFC 8122 section 5: a media-level attribute applies to its stream and stands in for session-level ones.
    void matchesTheFingerprintsThatApply_data() {
        QTest::addColumn<QStringList>("sessionLevel");
        QTest::addColumn<QStringList>("mediaLevel");
        QTest::addColumn<bool>("matches");
        QTest::newRow("media-level sha-256") << QStringList{} << QStringList{kSha256} << true;
        QTest::newRow("session-level sha-256") << QStringList{kSha256} << QStringList{} << true;
        QTest::newRow("sha-1") << QStringList{} << QStringList{kSha1} << true;
        QTest::newRow("sha-384") << QStringList{} << QStringList{kSha384} << true;
        QTest::newRow("sha-512") << QStringList{} << QStringList{kSha512} << true;
        QTest::newRow("every byte altered") << QStringList{} << QStringList{altered(kSha256)} << false;
        QTest::newRow("one of several matches")
            << QStringList{} << QStringList{altered(kSha1), kSha512} << true;
        QTest::newRow("media level stands in for a matching session level")
            << QStringList{kSha256} << QStringList{altered(kSha256)} << false;
        QTest::newRow("only a hash function we do not take")
            << QStringList{}
            << QStringList{QStringLiteral("md5 2C:A3:2D:B6:E2:62:DB:28:8D:16:A3:F8:AF:07:47:01")} << false;
        QTest::newRow("none") << QStringList{} << QStringList{} << false;
    }

    void matchesTheFingerprintsThatApply() {
        QFETCH(QStringList, sessionLevel);
        QFETCH(QStringList, mediaLevel);
        QFETCH(bool, matches);
        const QList<Fingerprint> fingerprints = remoteFingerprints(description(sessionLevel, mediaLevel));
        CertificateCheck check;
        // Nothing to check against fails at once.
        QCOMPARE(check.expect(fingerprints), fingerprints.isEmpty() ? Verdict::Mismatch : Verdict::Pending);
        QVERIFY(!check.isVerified());
        QCOMPARE(check.handshakeCompleted(kCertificate), matches ? Verdict::Verified : Verdict::Mismatch);
        QCOMPARE(check.isVerified(), matches);
        QCOMPARE(check.failure().isEmpty(), matches);
    }

    // The handshake may complete before the description that names its peer is applied, or after.
    void judgesInEitherOrder() {
        CertificateCheck early;
        QCOMPARE(early.handshakeCompleted(kCertificate), Verdict::Pending);
        QVERIFY(!early.isVerified());
        QCOMPARE(early.expect({*parseFingerprint(kSha256)}), Verdict::Verified);
        QVERIFY(early.isVerified());
    }

    // A re-INVITE that names another certificate than the one the call runs with stops the media for good.
    void laterDescriptionsAreCheckedAgain() {
        CertificateCheck check;
        QCOMPARE(check.expect({*parseFingerprint(kSha256)}), Verdict::Pending);
        QCOMPARE(check.handshakeCompleted(kCertificate), Verdict::Verified);
        QCOMPARE(check.expect({*parseFingerprint(kSha384)}), Verdict::Verified);
        QCOMPARE(check.expect({*parseFingerprint(altered(kSha256))}), Verdict::Mismatch);
        QVERIFY(!check.isVerified());
        QCOMPARE(check.expect({*parseFingerprint(kSha256)}), Verdict::Mismatch);
        QVERIFY(!check.isVerified());
    }

    void unreadableCertificatesNeverMatch_data() {
        QTest::addColumn<QByteArray>("pem");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no end line") << QByteArray(kCertificate).replace("-----END CERTIFICATE-----", "");
        QTest::newRow("not base64") << QByteArray(kCertificate).replace("MIIB", "M!!B");
        QTest::newRow("a private key")
            << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    }

    void unreadableCertificatesNeverMatch() {
        QFETCH(QByteArray, pem);
        CertificateCheck check;
        check.expect({*parseFingerprint(kSha256)});
        QCOMPARE(check.handshakeCompleted(pem), Verdict::Mismatch);
        QVERIFY(!check.isVerified());
    }
};

QTEST_GUILESS_MAIN(CertificateCheckTest)
#include "tst_certificatecheck.moc"
