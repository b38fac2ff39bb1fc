// The program's phone stack (agent, call-media adapter and engine, as TestAgent wires them) against a SIP
// server that behaves as an attacker behind the PBX could: offers the engine cannot serve, and a flood of
// INVITEs. Every call is answered at once, as a user who picks up would. Run in the sanitizer build, a
// use-after-free anywhere on these paths fails the test.

#include "hostileoffers.h"
#include "sipserverpeer.h"
#include "testagent.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <loopbackcall.h>
#include <media/peerconnection.h>

using namespace merovox::testing;

namespace sipua = merovox::sipua;

using merovox::media::PeerConnection;
using sipua::SipMessage;

class HostilePeerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unservableOffersAreRefused_data();
    void unservableOffersAreRefused();
    void floodOfInvites();
    void rewrittenFingerprintsEndTheCall();
    void reInviteNamingAnotherCertificateEndsTheCall();
    void cleanupTestCase();

private:
    // OPTIONS answered 200, then a call from a real WebRTC peer that is answered, carries audio and ends.
    void agentStillServes(const QByteArray& tag);

    std::unique_ptr<SipServerPeer> m_peer;
    std::unique_ptr<TestAgent> m_agent;
    std::unique_ptr<merovox::media::MediaEngine> m_farEngine;
};

void HostilePeerTest::initTestCase() {
    m_peer = std::make_unique<SipServerPeer>();
    QVERIFY(m_peer->listen());
    m_agent = std::make_unique<TestAgent>();
    QObject::connect(&m_agent->agent(), &sipua::UserAgent::callEvent,
                     [this](sipua::Call* call, const sipua::CallEvent& event) {
                         if (event.kind == sipua::CallEvent::CallInitiation &&
                             call->direction() == sipua::Call::Direction::Incoming)
                             call->answer(m_agent->capture());
                     });
    const QJsonObject identity{{QStringLiteral("server_url"), m_peer->url().toString()},
                               {QStringLiteral("username"), QStringLiteral("201")},
                               {QStringLiteral("realm"), QStringLiteral("demo.merovox.test")},
                               {QStringLiteral("full_name"), QStringLiteral("Alex Morgan")}};
    QVERIFY(m_agent->start(identity, QStringLiteral("unused")));
    QVERIFY(m_peer->waitForRegistration());
    m_farEngine = std::make_unique<merovox::media::MediaEngine>(merovox::media::testing::loopbackSettings());
}

void HostilePeerTest::cleanupTestCase() {
    m_agent.reset();
    m_farEngine.reset();
    m_peer.reset();
}

void HostilePeerTest::unservableOffersAreRefused_data() {
    QTest::addColumn<QByteArray>("sdp");
    for (const HostileOffer& hostile : hostileOffers())
        QTest::newRow(hostile.name.constData()) << hostile.sdp;
}

void HostilePeerTest::unservableOffersAreRefused() {
    QFETCH(QByteArray, sdp);
    const QByteArray callId = "hostile-" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    m_peer->send(m_peer->invite(callId, sdp));
    const auto final = m_peer->waitForFinal(callId, 15000);
    QVERIFY2(final, "no final answer");
    QCOMPARE(final->statusCode(), 488);
    QVERIFY(m_agent->lastCall() && m_agent->lastCall()->isEnded());
    agentStillServes(callId);
}

void HostilePeerTest::floodOfInvites() {
    // A sound offer, so that every INVITE that finds room is answered with real media.
    auto far = m_farEngine->createPeerConnection();
    QString sound;
    far->createOffer([&](const PeerConnection::Description& description) { sound = description.sdp; });
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isEmpty(), 10000);

    QHash<int, int> statuses;
    QHash<QByteArray, SipMessage> invites;
    int answers = 0;
    connect(m_peer.get(), &SipServerPeer::finalReceived, this, [&](const SipMessage& response) {
        if (!invites.contains(response.callId()))
            return;
        ++answers;
        ++statuses[response.statusCode()];
        // Answered ones are taken and dropped at once, so that places free up during the flood.
        if (response.statusCode() == 200) {
            const SipMessage& invite = invites[response.callId()];
            m_peer->send(SipServerPeer::inDialog("ACK", invite, response));
            m_peer->send(SipServerPeer::inDialog("BYE", invite, response));
        }
    });
    constexpr int kInvites = 1000;
    for (int n = 0; n < kInvites; ++n) {
        const QByteArray callId = "flood-" + QByteArray::number(n);
        invites.insert(callId, m_peer->invite(callId, sound.toUtf8()));
        m_peer->send(invites[callId]);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers, kInvites, 120000);
    disconnect(m_peer.get(), &SipServerPeer::finalReceived, this, nullptr);
    for (auto status = statuses.cbegin(); status != statuses.cend(); ++status)
        qInfo("flood of %d INVITEs: %d answered %d", kInvites, status.value(), status.key());
    QVERIFY(statuses.value(200) > 0);
    QVERIFY(statuses.value(486) > 0);
    QCOMPARE(statuses.value(200) + statuses.value(486), kInvites);

    // Every flood call has ended, and the agent keeps no more of them than its ended-call history.
    const auto calls = [this] {
        return m_agent->agent().findChildren<sipua::Call*>(Qt::FindDirectChildrenOnly);
    };
    const auto allEnded = [&] {
        const auto known = calls();
        return std::all_of(known.cbegin(), known.cend(), [](sipua::Call* call) { return call->isEnded(); });
    };
    QTRY_VERIFY(allEnded());
    QTRY_VERIFY(calls().size() <= sipua::UserAgent::kKeptEndedCalls);
    far->close();
    agentStillServes("after-flood");
}

// A relay between the two ends puts its own certificate in place of each end's: it flips every byte of the
// fingerprints in both descriptions. Each end finds the certificate of its DTLS peer unlike the one named,
// no SRTP passes either way, and the agent ends the call.
void HostilePeerTest::rewrittenFingerprintsEndTheCall() {
    auto far = m_farEngine->createPeerConnection();
    QString offered;
    far->createOffer([&](const PeerConnection::Description& description) { offered = description.sdp; });
    QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), 10000);
    const QByteArray callId = "rewritten-fingerprints";
    const SipMessage invite = m_peer->invite(callId, withFlippedFingerprints(offered.toUtf8()));
    QVERIFY(invite.body() != offered.toUtf8());
    m_agent->clearEvents();
    std::optional<sipua::CallCause> endCause;
    const auto watch = connect(&m_agent->agent(), &sipua::UserAgent::callEvent, this,
                               [&](sipua::Call*, const sipua::CallEvent& event) {
                                   if (event.kind == sipua::CallEvent::Ended)
                                       endCause = event.cause;
                               });
    m_peer->send(invite);
    const auto ok = m_peer->waitForFinal(callId, 15000);
    QVERIFY2(ok, "the call was not answered");
    QCOMPARE(ok->statusCode(), 200);
    QSignalSpy audioStarted(far.get(), &PeerConnection::remoteAudioStarted);
    QSignalSpy farFailed(far.get(), &PeerConnection::failed);
    QString remoteError = QStringLiteral("pending");
    far->setRemoteDescription(PeerConnection::SdpType::Answer,
                              QString::fromUtf8(withFlippedFingerprints(ok->body())),
                              [&](const QString& error) { remoteError = error; });
    QTRY_VERIFY(remoteError != QLatin1String("pending"));
    QCOMPARE(remoteError, QString());
    m_peer->send(SipServerPeer::inDialog("ACK", invite, *ok));

    QVERIFY2(m_agent->waitForEvent(sipua::CallEvent::Ended, 30000), "the agent kept the call");
    disconnect(watch);
    QCOMPARE(endCause, std::optional(sipua::CallCause::WebRtcError));
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_peer->requests(callId).isEmpty() && m_peer->requests(callId).last().method() == "BYE", 10000);
    // The far end, if its own handshake completed before the agent left, refused the certificate too.
    if (!farFailed.isEmpty())
        QVERIFY(farFailed.first().first().toString().contains(QLatin1String("certificate")));
    std::optional<merovox::telephony::CallStats> stats;
    far->getStats([&](const merovox::telephony::CallStats& figures) { stats = figures; });
    QTRY_VERIFY(stats.has_value());
    QCOMPARE(stats->packetsReceived.value_or(0), quint64(0));
    QVERIFY(audioStarted.isEmpty());
    far->close();
    agentStillServes("after-rewritten-fingerprints");
}

// A call runs with audio; then a re-INVITE names another certificate than the one its DTLS runs with, as a
// party that takes over the signalling mid-call would. The agent refuses the offer and ends the call.
void HostilePeerTest::reInviteNamingAnotherCertificateEndsTheCall() {
    auto far = m_farEngine->createPeerConnection();
    QString offered;
    far->createOffer([&](const PeerConnection::Description& description) { offered = description.sdp; });
    QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), 10000);
    const QByteArray callId = "reinvite-fingerprint";
    const SipMessage invite = m_peer->invite(callId, offered.toUtf8());
    m_agent->clearEvents();
    m_peer->send(invite);
    const auto ok = m_peer->waitForFinal(callId, 15000);
    QVERIFY2(ok, "the call was not answered");
    QCOMPARE(ok->statusCode(), 200);
    QSignalSpy audioStarted(far.get(), &PeerConnection::remoteAudioStarted);
    QString remoteError = QStringLiteral("pending");
    far->setRemoteDescription(PeerConnection::SdpType::Answer, QString::fromUtf8(ok->body()),
                              [&](const QString& error) { remoteError = error; });
    QTRY_VERIFY(remoteError != QLatin1String("pending"));
    QCOMPARE(remoteError, QString());
    m_peer->send(SipServerPeer::inDialog("ACK", invite, *ok));
    QVERIFY(m_agent->waitForEvent(sipua::CallEvent::Confirmed));
    QVERIFY2(!audioStarted.isEmpty() || audioStarted.wait(10000), "no audio before the re-INVITE");

    std::optional<sipua::CallCause> endCause;
    const auto watch = connect(&m_agent->agent(), &sipua::UserAgent::callEvent, this,
                               [&](sipua::Call*, const sipua::CallEvent& event) {
                                   if (event.kind == sipua::CallEvent::Ended)
                                       endCause = event.cause;
                               });
    const QByteArray reoffer = withFlippedFingerprints(offered.toUtf8());
    SipMessage reinvite = SipServerPeer::inDialog("INVITE", invite, *ok);
    reinvite.setHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=" + invite.topViaBranch() + "-reinvite");
    reinvite.setHeader("CSeq", "2 INVITE");
    reinvite.addHeader("Contact", "<sip:666@127.0.0.1:5060;transport=ws>");
    reinvite.setBody(reoffer, "application/sdp");
    m_peer->send(reinvite);

    QVERIFY2(m_agent->waitForEvent(sipua::CallEvent::Ended, 15000), "the agent kept the call");
    disconnect(watch);
    QCOMPARE(endCause, std::optional(sipua::CallCause::WebRtcError));
    QTRY_VERIFY(m_peer->statuses(callId).contains(488));
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_peer->requests(callId).isEmpty() && m_peer->requests(callId).last().method() == "BYE", 10000);
    far->close();
}

void HostilePeerTest::agentStillServes(const QByteArray& tag) {
    const QByteArray optionsId = "options-" + tag;
    m_peer->send(m_peer->options(optionsId));
    const auto options = m_peer->waitForFinal(optionsId);
    QVERIFY2(options, "OPTIONS not answered");
    QCOMPARE(options->statusCode(), 200);

    auto far = m_farEngine->createPeerConnection();
    QString offered;
    far->createOffer([&](const PeerConnection::Description& description) { offered = description.sdp; });
    QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), 10000);
    const QByteArray callId = "normal-" + tag;
    const SipMessage invite = m_peer->invite(callId, offered.toUtf8());
    m_agent->clearEvents();
    m_peer->send(invite);
    const auto ok = m_peer->waitForFinal(callId, 15000);
    QVERIFY2(ok, "the normal call was not answered");
    QCOMPARE(ok->statusCode(), 200);
    QSignalSpy audioStarted(far.get(), &PeerConnection::remoteAudioStarted);
    QString remoteError = QStringLiteral("pending");
    far->setRemoteDescription(PeerConnection::SdpType::Answer, QString::fromUtf8(ok->body()),
                              [&](const QString& error) { remoteError = error; });
    QTRY_VERIFY(remoteError != QLatin1String("pending"));
    QCOMPARE(remoteError, QString());
    m_peer->send(SipServerPeer::inDialog("ACK", invite, *ok));
    QVERIFY(m_agent->waitForEvent(sipua::CallEvent::Confirmed));
    // Audio often starts while the agent confirms the call; wait() would only see a later start.
    QVERIFY2(!audioStarted.isEmpty() || audioStarted.wait(10000), "no audio from the agent");

    m_peer->send(SipServerPeer::inDialog("BYE", invite, *ok));
    QVERIFY(m_agent->waitForEvent(sipua::CallEvent::Ended));
    far->close();
}

QTEST_GUILESS_MAIN(HostilePeerTest)
#include "tst_hostilepeer.moc"
