/*
 * Checks how SIP digest credentials are computed, attached to requests and renewed when the server
 * challenges again. The static response() is compared with fixed results first, and a later test
 * uses it to check what authorize() writes. The other tests follow one order: takeChallenge()
 * reads a 401 or 407 and says whether a retry makes sense, authorize() adds the matching header to
 * a request, and requestSucceeded() ends the round, so that a later challenge counts as new.
 */
#include <QTest>
#include <sipua/internal/digest.h>
#include <sipua/internal/authparams.h>

using namespace merovox::sipua;

namespace {

// The method and the request URI both go into the digest, so the values here must match those
// passed to response() when a result is recomputed.
SipMessage registerRequest() {
    SipMessage request = SipMessage::request("REGISTER", "sip:demo.merovox.test");
    request.addHeader("CSeq", "1 REGISTER");
    return request;
}

// A 407 carries its challenge in Proxy-Authenticate; any other status given here uses
// WWW-Authenticate. The params follow the scheme name unchanged, so a test can leave out or
// misstate any of them.
SipMessage challenge(int status, const QByteArray& params) {
    SipMessage response = SipMessage::response(status, {});
    response.addHeader(status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate", "Digest " + params);
    return response;
}

} // namespace

class DigestTest : public QObject {
    Q_OBJECT
private slots:
    void computesKnownResponses_data() {
        QTest::addColumn<QByteArray>("algorithm");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("realm");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("cnonce");
        QTest::addColumn<QByteArray>("qop");
        QTest::addColumn<QByteArray>("expected");
        // The empty algorithm stands for a challenge that names none, which has to be computed as
        // MD5.
        QTest::newRow("RFC 2617 MD5 qop=auth")
            << QByteArray() << QByteArray("Mufasa") << QByteArray("testrealm@host.com")
            << QByteArray("Circle Of Life") << QByteArray("GET") << QByteArray("/dir/index.html")
            << QByteArray("dcd98b7102dd2f0e8b11d0f600bfb0c093") << QByteArray("0a4f113b")
            << QByteArray("auth") << QByteArray("6629fae49393a05397450978507c4ef1");
        // The password is spelled "Circle of Life" here but "Circle Of Life" in the row above. The
        // digest depends on the case, so making them alike would break one of the rows.
        QTest::newRow("RFC 7616 SHA-256 qop=auth")
            << QByteArray("SHA-256") << QByteArray("Mufasa") << QByteArray("http-auth@example.org")
            << QByteArray("Circle of Life") << QByteArray("GET") << QByteArray("/dir/index.html")
            << QByteArray("7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v")
            << QByteArray("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ") << QByteArray("auth")
            << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
        // Without qop the digest covers just the credentials hash, the nonce and the request hash.
        // The client nonce and the count have no part in it and stay empty.
        QTest::newRow("MD5 without qop")
            << QByteArray("MD5") << QByteArray("201") << QByteArray("demo.merovox.test")
            << QByteArray("merovox-demo") << QByteArray("REGISTER") << QByteArray("sip:demo.merovox.test")
            << QByteArray("abc123") << QByteArray() << QByteArray()
            << QByteArray("f5e920586cd1c8c077c4fc92fab3ca2e");
    }

    void computesKnownResponses() {
        QFETCH(QByteArray, algorithm);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, realm);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, uri);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, cnonce);
        QFETCH(QByteArray, qop);
        QFETCH(QByteArray, expected);
        // The nonce count belongs to the qop form of the digest, so the row without qop passes it
        // empty, as authorize() would have none to send.
        const QByteArray nc = qop.isEmpty() ? QByteArray() : QByteArray("00000001");
        QCOMPARE(DigestAuthenticator::response(algorithm, user, realm, password, method, uri, nonce, nc,
                                               cnonce, qop),
                 expected);
    }

    void answersWithQopCountingNonceUses() {
        // The last argument supplies the client nonce. A fixed one makes the digest repeatable, so
        // that the test can compute the same value itself.
        DigestAuthenticator authenticator("201", "merovox-demo", [] { return QByteArray("cn0nce"); });
        // The server offers auth and auth-int; the credentials checked below must name auth alone,
        // and return the opaque value unchanged.
        QVERIFY(authenticator.takeChallenge(
            challenge(401, R"(realm="demo.merovox.test", nonce="n1", opaque="op", qop="auth,auth-int")")));
        SipMessage request = registerRequest();
        authenticator.authorize(request);
        const auto first = AuthParams::parse(request.header("Authorization"));
        QVERIFY(first);
        QCOMPARE(first->value("username"), "201");
        QCOMPARE(first->value("uri"), "sip:demo.merovox.test");
        QCOMPARE(first->value("qop"), "auth");
        QCOMPARE(first->value("nc"), "00000001");
        QCOMPARE(first->value("opaque"), "op");
        // Recomputed from the same inputs as the header. The algorithm is empty because the
        // challenge named none.
        QCOMPARE(first->value("response"),
                 DigestAuthenticator::response("", "201", "demo.merovox.test", "merovox-demo", "REGISTER",
                                               "sip:demo.merovox.test", "n1", "00000001", "cn0nce", "auth"));
        // After a success the nonce n1 stays in use without a new challenge, and its count goes
        // from 00000001 to 00000002. A server may reject a count it has already seen.
        authenticator.requestSucceeded();
        authenticator.authorize(request);
        QCOMPARE(AuthParams::parse(request.header("Authorization"))->value("nc"), "00000002");
    }

    // Credentials for a proxy go into Proxy-Authorization and must leave Authorization unset. As
    // this challenge offers no qop, the answer must not contain one either.
    void answersProxyChallengesInProxyAuthorization() {
        DigestAuthenticator authenticator("201", "pw");
        QVERIFY(authenticator.takeChallenge(challenge(407, R"(realm="r", nonce="n")")));
        SipMessage request = registerRequest();
        authenticator.authorize(request);
        QVERIFY(request.hasHeader("Proxy-Authorization"));
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.header("Proxy-Authorization").contains("qop="));
    }

    void retriesOnceMoreOnlyForStaleNonce_data() {
        QTest::addColumn<QByteArray>("secondChallenge");
        QTest::addColumn<bool>("secondAccepted");
        // A new nonce alone is no reason to retry: the credentials were already refused once, and
        // sending them again would end the same way.
        QTest::newRow("wrong password: no second try") << QByteArray(R"(realm="r", nonce="n2")") << false;
        // Stale means that the nonce had expired, not that the password was wrong. The upper-case
        // TRUE checks that the value is read without regard to case.
        QTest::newRow("stale nonce: one more try")
            << QByteArray(R"(realm="r", nonce="n2", stale=TRUE)") << true;
    }

    void retriesOnceMoreOnlyForStaleNonce() {
        QFETCH(QByteArray, secondChallenge);
        QFETCH(bool, secondAccepted);
        DigestAuthenticator authenticator("201", "wrong");
        QVERIFY(authenticator.takeChallenge(challenge(401, R"(realm="r", nonce="n1")")));
        // The first challenge, with n1, has used up the normal try, so whether this one is
        // accepted depends on its stale flag alone.
        QCOMPARE(authenticator.takeChallenge(challenge(401, secondChallenge)), secondAccepted);
        if (secondAccepted) // a second stale answer is not taken
            QVERIFY(!authenticator.takeChallenge(challenge(401, R"(realm="r", nonce="n3", stale=true)")));
        // A new request starts afresh.
        authenticator.requestSucceeded();
        QVERIFY(authenticator.takeChallenge(challenge(401, R"(realm="r", nonce="n4")")));
    }

    // Each row is a 401 that cannot be answered: another scheme, no nonce to hash, an algorithm
    // that is not supported, or no challenge at all.
    void refusesUnusableChallenges_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("basic scheme") << QByteArray("Basic realm=\"r\"");
        QTest::newRow("no nonce") << QByteArray("Digest realm=\"r\"");
        QTest::newRow("unknown algorithm")
            << QByteArray("Digest realm=\"r\", nonce=\"n\", algorithm=AKAv1-MD5");
        QTest::newRow("missing") << QByteArray();
    }

    void refusesUnusableChallenges() {
        QFETCH(QByteArray, header);
        SipMessage response = SipMessage::response(401, {});
        // The empty row adds no header, so the response has no challenge, which differs from one
        // with an empty value.
        if (!header.isEmpty())
            response.addHeader("WWW-Authenticate", header);
        DigestAuthenticator authenticator("u", "p");
        QVERIFY(!authenticator.takeChallenge(response));
        SipMessage request = registerRequest();
        // A refused challenge must leave nothing behind: authorize() adds no credentials, not even
        // partial ones.
        authenticator.authorize(request);
        QVERIFY(!request.hasHeader("Authorization"));
    }
};

QTEST_GUILESS_MAIN(DigestTest)
#include "tst_digest.moc"
