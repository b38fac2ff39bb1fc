// The phone stack (TestAgent) against a scripted registrar whose realm is not the account's SIP domain: it
// registers the member through a challenge, and then calls are challenged (407) for one realm or another,
// as a proxy further along the path or the callee's side could. Only the member's own realms get a response
// computed with the password.

#include "sipserverpeer.h"
#include "testagent.h"

#include <QJsonObject>
#include <QTest>
#include <sipua/internal/authparams.h>
#include <sipua/internal/digest.h>

using namespace merovox::testing;

namespace sipua = merovox::sipua;

using sipua::SipMessage;

namespace {
const QByteArray kRegistrarRealm = "pbx-7.internal";
const QString kPassword = QStringLiteral("s3cret-of-201");
} // namespace

// Qt Test runs these slots in declared order, and both tests rely on the one agent that
// initTestCase registers: the first reads the recorded registration, the second places its calls
// over it.
class ChallengedRealmsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void registrarChallengeIsAnswered();
    void callChallengesOfOwnRealmsOnly_data();
    void callChallengesOfOwnRealmsOnly();
    void cleanupTestCase();

private:
    std::unique_ptr<SipServerPeer> m_peer;
    std::unique_ptr<TestAgent> m_agent;
    // REGISTER requests in order of arrival: index 0 is the first attempt without credentials,
    // index 1 the answer to the challenge. Later ones may follow, so tests rely on a minimum size
    // only.
    QList<SipMessage> m_registers;
};

void ChallengedRealmsTest::initTestCase() {
    m_peer = std::make_unique<SipServerPeer>();
    QVERIFY(m_peer->listen());
    m_peer->challengeRegistrations(kRegistrarRealm);
    // Connected before the agent starts, because the first REGISTER, the one without credentials,
    // would otherwise be missed and the indexes would shift.
    connect(m_peer.get(), &SipServerPeer::requestReceived, this, [this](const SipMessage& request) {
        if (request.method() == "REGISTER")
            m_registers.append(request);
    });
    m_agent = std::make_unique<TestAgent>();
    const QJsonObject identity{{QStringLiteral("server_url"), m_peer->url().toString()},
                               {QStringLiteral("username"), QStringLiteral("201")},
                               {QStringLiteral("realm"), QStringLiteral("demo.merovox.test")},
                               {QStringLiteral("full_name"), QStringLiteral("Alex Morgan")}};
    QVERIFY(m_agent->start(identity, kPassword));
    QVERIFY(m_peer->waitForRegistration());
}

void ChallengedRealmsTest::cleanupTestCase() {
    // The agent goes first, while the server it is connected to still exists.
    m_agent.reset();
    m_peer.reset();
}

// The registrar's realm is not the SIP domain, and its challenge is answered all the same.
void ChallengedRealmsTest::registrarChallengeIsAnswered() {
    QVERIFY(m_registers.size() >= 2);
    QVERIFY(!m_registers[0].hasHeader("Authorization"));
    const auto given = sipua::AuthParams::parse(m_registers[1].header("Authorization"));
    QVERIFY(given);
    QCOMPARE(given->value("realm"), kRegistrarRealm);
    // The expected digest is computed afresh from the password. The nc and cnonce are the client's
    // own choice, so they are taken from its header; the realm, nonce and qop are fixed here.
    QCOMPARE(given->value("response"),
             sipua::DigestAuthenticator::response({}, "201", kRegistrarRealm, kPassword.toUtf8(), "REGISTER",
                                                  m_registers[1].requestUri(), "registrar-nonce",
                                                  given->value("nc"), given->value("cnonce"), "auth"));
}

void ChallengedRealmsTest::callChallengesOfOwnRealmsOnly_data() {
    QTest::addColumn<QByteArray>("realm");
    QTest::addColumn<bool>("answered");
    QTest::newRow("a realm of someone else on the path") << QByteArray("evil.example") << false;
    QTest::newRow("the account's SIP domain") << QByteArray("demo.merovox.test") << true;
    QTest::newRow("the registrar's realm") << kRegistrarRealm << true;
}

// For each row the peer answers the first INVITE with 407. If the agent repeats it with
// credentials, the peer keeps that request and answers 486; if not, the 407 stands as the final
// answer.
void ChallengedRealmsTest::callChallengesOfOwnRealmsOnly() {
    QFETCH(QByteArray, realm);
    QFETCH(bool, answered);
    // Stays empty unless an INVITE with Proxy-Authorization arrives, which is how the two outcomes
    // are told apart.
    std::optional<SipMessage> credentials;
    const auto script =
        connect(m_peer.get(), &SipServerPeer::requestReceived, this, [&](const SipMessage& request) {
            // The agent's ACKs to the 407 and 486 come through the same signal and must get no
            // response.
            if (request.method() != "INVITE")
                return;
            if (!request.hasHeader("Proxy-Authorization")) {
                SipMessage challenge = sipua::makeResponse(request, 407, "proxy");
                challenge.addHeader("Proxy-Authenticate",
                                    "Digest realm=\"" + realm + "\", nonce=\"call-nonce\"");
                m_peer->send(challenge);
                return;
            }
            credentials = request;
            m_peer->send(sipua::makeResponse(request, 486, "proxy"));
        });
    // Drops the previous row's Failed event, so the wait below can only be met by this call.
    m_agent->clearEvents();
    QVERIFY(m_agent->call(QStringLiteral("202")));
    // Both outcomes end in Failed, through 407 or 486, so this proves only that the exchange is
    // over.
    QVERIFY2(m_agent->waitForEvent(sipua::CallEvent::Failed, 15000), "the call did not fail");
    // Left connected, this lambda would also run on the next row's INVITE, with references to
    // locals that no longer exist.
    disconnect(script);

    QCOMPARE(credentials.has_value(), answered);
    if (!answered)
        return;
    const auto given = sipua::AuthParams::parse(credentials->header("Proxy-Authorization"));
    QVERIFY(given);
    QCOMPARE(given->value("realm"), realm);
    // The challenge offered no qop, so the digest is the older form without nc, cnonce and qop,
    // hence the three empty arguments at the end.
    QCOMPARE(given->value("response"),
             sipua::DigestAuthenticator::response({}, "201", realm, kPassword.toUtf8(), "INVITE",
                                                  credentials->requestUri(), "call-nonce", {}, {}, {}));
}

QTEST_GUILESS_MAIN(ChallengedRealmsTest)
#include "tst_challengedrealms.moc"
