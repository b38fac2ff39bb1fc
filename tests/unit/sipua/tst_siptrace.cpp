#include <QTest>
#include <sipua/internal/siptrace.h>

using namespace merovox::sipua;

namespace {

QByteArray crlf(QByteArray text) {
    return text.replace("\n", "\r\n");
}

const QByteArray kRequestHead = "REGISTER sip:demo.merovox.test SIP/2.0\n"
                                "Via: SIP/2.0/WSS abc.invalid;branch=z9hG4bK776\n"
                                "From: \"Alex: Morgan\" <sip:201@demo.merovox.test>;tag=19\n"
                                "Call-ID: a84b4c76e66710\n"
                                "CSeq: 2 REGISTER\n";

} // namespace

class SipTraceTest : public QObject {
    Q_OBJECT
private slots:
    void masksCredentialsAndKeys_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");

        QTest::newRow("nothing secret stays as it is")
            << kRequestHead + "Subject: nonce=\"abc\"\nContent-Length: 0\n\n"
            << kRequestHead + "Subject: nonce=\"abc\"\nContent-Length: 0\n\n";
        QTest::newRow("digest credentials: only the naming parameters")
            << kRequestHead +
                   "Authorization: Digest username=\"201\", realm=\"demo.merovox.test\", "
                   "nonce=\"Y2xp,ZW50\", uri=\"sip:demo.merovox.test\", response=\"6629fae49393a053\", "
                   "algorithm=MD5, cnonce=\"0a4f113b\", opaque=\"5ccc\", qop=auth, nc=00000001\n\n"
            << kRequestHead + "Authorization: Digest username=\"201\", realm=\"demo.merovox.test\", "
                              "nonce=\"***\", uri=\"sip:demo.merovox.test\", response=\"***\", "
                              "algorithm=MD5, cnonce=\"***\", opaque=\"***\", qop=auth, nc=00000001\n\n";
        QTest::newRow("header names in any case, unquoted values")
            << kRequestHead + "proxy-authorization: digest Username=\"201\",Response=6629fae4,NONCE=abc\n\n"
            << kRequestHead + "proxy-authorization: digest Username=\"201\",Response=***,NONCE=***\n\n";
        QTest::newRow("a folded header is masked on every line")
            << kRequestHead +
                   "Authorization: Digest username=\"201\",\n realm=\"x, y\",\n\tresponse=\"662\"\n"
                   "Content-Length: 0\n\n"
            << kRequestHead +
                   "Authorization: Digest username=\"201\",\n realm=\"x, y\",\n\tresponse=\"***\"\n"
                   "Content-Length: 0\n\n";
        QTest::newRow("challenges keep realm, qop and stale")
            << QByteArray("SIP/2.0 407 Proxy Authentication Required\nCSeq: 2 INVITE\n"
                          "WWW-Authenticate: Digest realm=\"a\", nonce=\"n1\", qop=\"auth\", stale=TRUE\n"
                          "Proxy-Authenticate: Digest realm=\"b\", nonce=\"n2\", opaque=\"o\"\n\n")
            << QByteArray("SIP/2.0 407 Proxy Authentication Required\nCSeq: 2 INVITE\n"
                          "WWW-Authenticate: Digest realm=\"a\", nonce=\"***\", qop=\"auth\", stale=TRUE\n"
                          "Proxy-Authenticate: Digest realm=\"b\", nonce=\"***\", opaque=\"***\"\n\n");
        QTest::newRow("Authentication-Info has no scheme")
            << QByteArray("SIP/2.0 200 OK\nAuthentication-Info: nextnonce=\"47364c23\", qop=auth, "
                          "rspauth=\"d3b07384\", nc=00000001\n\n")
            << QByteArray("SIP/2.0 200 OK\nAuthentication-Info: nextnonce=\"***\", qop=auth, "
                          "rspauth=\"***\", nc=00000001\n\n");
        QTest::newRow("another scheme's credential goes whole")
            << kRequestHead + "Authorization: Bearer eyJhbGciOi.eyJzdWIi.SflKxw==\n\n"
            << kRequestHead + "Authorization: Bearer ***\n\n";
        QTest::newRow("SDP: the ICE password and SRTP keys, not the fingerprint")
            << kRequestHead + "Content-Type: application/sdp\n\n"
                              "v=0\n"
                              "a=fingerprint:sha-256 4A:AD:B9:B1\n"
                              "a=ice-ufrag:F7gI\n"
                              "a=ice-pwd:x9cml/YzichV2+XlhiMu8g\n"
                              "k=clear:secret\n"
                              "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                              "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:4"
                              ";inline:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVox|2^20|2:4 FEC_ORDER=FEC_SRTP\n"
                              "a=crypto:2 F8_128_HMAC_SHA1_80 inline:MTIzNDU2Nzg5QUJDREUwMTIzNDU2Nzg5QUJjZGVm"
            << kRequestHead + "Content-Type: application/sdp\n\n"
                              "v=0\n"
                              "a=fingerprint:sha-256 4A:AD:B9:B1\n"
                              "a=ice-ufrag:F7gI\n"
                              "a=ice-pwd:***\n"
                              "k=***\n"
                              "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:***|2^20|1:4;inline:***|2^20|2:4 "
                              "FEC_ORDER=FEC_SRTP\n"
                              "a=crypto:2 F8_128_HMAC_SHA1_80 inline:***";
    }

    void masksCredentialsAndKeys() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        QCOMPARE(maskedForTrace(crlf(message)), crlf(shown));
    }

    void leavesBareLineFeedsAsTheyCame() {
        QCOMPARE(maskedForTrace("BYE sip:a SIP/2.0\nAuthorization: Digest response=\"1\"\n\na=ice-pwd:p"),
                 QByteArray("BYE sip:a SIP/2.0\nAuthorization: Digest response=\"***\"\n\na=ice-pwd:***"));
    }
};

QTEST_APPLESS_MAIN(SipTraceTest)
#include "tst_siptrace.moc"
