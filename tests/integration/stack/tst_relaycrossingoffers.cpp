// Crossing re-INVITEs on a call between a WebRTC agent and a plain-SIP phone, with the PBX's media relay
// on the path: the phone is a bare SIP user agent over UDP that this test drives message by message, so
// the order is fixed. The agent puts the call on hold; the phone, holding that re-INVITE unanswered, sends
// its own, which the relay turns into an offer toward the agent. The agent must answer it 491 (RFC 3261
// section 14.2), and its own hold must then go through once the phone answers.

#include "stack.h"
#include "testagent.h"

#include <QtNetwork/QUdpSocket>
#include <QtTest/QTest>
#include <sipua/internal/digest.h>
#include <sipua/internal/parser.h>
#include <sipua/message.h>

using namespace merovox::testing;
using merovox::sipua::DigestAuthenticator;
using merovox::sipua::SipMessage;

namespace {

constexpr auto kUser = "903";

QByteArray plainSdp(quint16 rtpPort, const QByteArray& direction) {
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio " +
           QByteArray::number(rtpPort) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=" + direction + "\r\n";
}

// A plain-SIP phone over UDP on loopback, one request or answer at a time.
class PlainPhone {
public:
    bool open(const QString& pbx) {
        m_pbx = QHostAddress(pbx.section(u':', 0, 0));
        m_pbxPort = quint16(pbx.section(u':', 1, 1).toUInt());
        return m_socket.bind(QHostAddress::LocalHost, 0) && m_media.bind(QHostAddress::LocalHost, 0);
    }

    quint16 mediaPort() const { return m_media.localPort(); }

    QByteArray contact() const {
        return "<sip:" + QByteArray(kUser) + "@127.0.0.1:" + QByteArray::number(m_socket.localPort()) +
               ";transport=udp>";
    }

    // A new request's Via, From and CSeq in this phone's name.
    void stamp(SipMessage& request, quint32 cseq) {
        request.prependHeader("Via", "SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(m_socket.localPort()) +
                                         ";rport;branch=z9hG4bK" + QByteArray::number(++m_branches) + "x" +
                                         QByteArray::number(m_socket.localPort()));
        request.setHeader("Max-Forwards", "70");
        request.setHeader("CSeq", QByteArray::number(cseq) + ' ' + request.method());
        request.setHeader("Contact", contact());
    }

    void send(const SipMessage& message) { m_socket.writeDatagram(message.serialize(), m_pbx, m_pbxPort); }

    // The next message that `accept` takes, within `timeoutMs`; others (retransmissions, 100 Trying) are
    // passed over.
    std::optional<SipMessage> next(const std::function<bool(const SipMessage&)>& accept,
                                   int timeoutMs = 10000) {
        std::optional<SipMessage> found;
        (void)QTest::qWaitFor(
            [&] {
                while (m_socket.hasPendingDatagrams()) {
                    QByteArray datagram(int(m_socket.pendingDatagramSize()), '\0');
                    m_socket.readDatagram(datagram.data(), datagram.size());
                    auto message = merovox::sipua::parseMessage(datagram);
                    if (message && accept(*message)) {
                        found = std::move(message);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    bool registerWith(const QByteArray& realm, const QByteArray& password) {
        DigestAuthenticator credentials(kUser, password);
        const QByteArray aor = "<sip:" + QByteArray(kUser) + '@' + realm + '>';
        const QByteArray callId = "register-" + QByteArray::number(m_socket.localPort());
        for (quint32 cseq = 1; cseq <= 2; ++cseq) {
            SipMessage request = SipMessage::request("REGISTER", "sip:" + realm);
            stamp(request, cseq);
            request.setHeader("From", aor + ";tag=phone");
            request.setHeader("To", aor);
            request.setHeader("Call-ID", callId);
            request.setHeader("Expires", "600");
            credentials.authorize(request);
            send(request);
            const auto answer = next([](const SipMessage& m) {
                return m.isResponse() && m.cseqMethod() == "REGISTER" && m.statusCode() >= 200;
            });
            if (!answer)
                return false;
            if (answer->statusCode() == 200)
                return true;
            if (!credentials.takeChallenge(*answer))
                return false;
        }
        return false;
    }

private:
    QUdpSocket m_socket;
    QUdpSocket m_media; // a port for the SDP; what arrives on it does not matter here
    QHostAddress m_pbx;
    quint16 m_pbxPort = 0;
    int m_branches = 0;
};

bool isRequest(const SipMessage& message, QByteArrayView method) {
    return message.isRequest() && message.method() == method;
}

} // namespace

class RelayCrossingOffersTest : public QObject {
    Q_OBJECT

private:
    Stack m_stack;
    PlainPhone m_phone;
    std::unique_ptr<TestAgent> m_agent;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_stack.start(&error), qPrintable(error));
        QVERIFY(m_phone.open(m_stack.pbx().udpAddress()));
        QVERIFY(m_phone.registerWith(Stack::kRealm, Stack::password().toUtf8()));
        m_agent = std::make_unique<TestAgent>();
        QVERIFY(m_agent->start(m_stack.signIn(QStringLiteral("alex@demo.merovox.test")), Stack::password()));
        QVERIFY(m_agent->waitForRegistration());
    }

    void crossingReinviteThroughTheRelayIsAnswered491() {
        using Kind = merovox::sipua::CallEvent::Kind;
        merovox::sipua::Call* call = m_agent->call(QString::fromLatin1(kUser));
        QVERIFY(call);

        // The call: the relay's plain RTP offer, answered from the phone's port.
        const auto invite = m_phone.next([](const SipMessage& m) { return isRequest(m, "INVITE"); });
        QVERIFY(invite);
        QVERIFY2(invite->body().contains("RTP/AVP"), invite->body().constData());
        const QByteArray toTag = "phone-tag";
        // (The answers carry the requests' Record-Route.)
        SipMessage answer = makeResponse(*invite, 200, toTag);
        answer.setHeader("Contact", m_phone.contact());
        answer.setBody(plainSdp(m_phone.mediaPort(), "sendrecv"), "application/sdp");
        m_phone.send(answer);
        QVERIFY(m_phone.next([](const SipMessage& m) { return isRequest(m, "ACK"); }));
        QVERIFY(m_agent->waitForEvent(Kind::Confirmed));

        // The agent's hold arrives through the relay and is left unanswered for now.
        QVERIFY(call->hold());
        const auto agentReinvite = m_phone.next(
            [&](const SipMessage& m) { return isRequest(m, "INVITE") && m.cseq() > invite->cseq(); });
        QVERIFY(agentReinvite);

        // The phone's own re-INVITE inside the dialog: toward the agent's Contact, along the route set the
        // INVITE recorded, in the reverse direction of the dialog.
        const QByteArray agentContact = invite->header("Contact");
        SipMessage crossing = SipMessage::request(
            "INVITE", agentContact.mid(agentContact.indexOf('<') + 1,
                                       agentContact.indexOf('>') - agentContact.indexOf('<') - 1));
        m_phone.stamp(crossing, 1);
        for (const QByteArray& route : invite->headerValues("Record-Route"))
            crossing.addHeader("Route", route);
        crossing.setHeader("From", invite->header("To") + ";tag=" + toTag);
        crossing.setHeader("To", invite->header("From"));
        crossing.setHeader("Call-ID", invite->callId());
        crossing.setBody(plainSdp(m_phone.mediaPort(), "sendonly"), "application/sdp");
        m_phone.send(crossing);
        const auto refused = m_phone.next([](const SipMessage& m) {
            return m.isResponse() && m.cseqMethod() == "INVITE" && m.cseq() == 1 && m.statusCode() >= 200;
        });
        QVERIFY2(refused, "no final answer to the crossing re-INVITE");
        QCOMPARE(refused->statusCode(), 491);
        m_phone.send(makeInviteCompanion(crossing, "ACK", refused->header("To")));

        // Now the phone answers the agent's hold, and the hold is through.
        SipMessage held = makeResponse(*agentReinvite, 200);
        held.setHeader("Contact", m_phone.contact());
        held.setBody(plainSdp(m_phone.mediaPort(), "recvonly"), "application/sdp");
        m_phone.send(held);
        QVERIFY(m_phone.next(
            [&](const SipMessage& m) { return isRequest(m, "ACK") && m.cseq() == agentReinvite->cseq(); }));
        QTRY_VERIFY(call->isOnHold());
        QVERIFY(call->hangup());
        const auto bye = m_phone.next([](const SipMessage& m) { return isRequest(m, "BYE"); });
        QVERIFY(bye);
        m_phone.send(makeResponse(*bye, 200));
        QVERIFY(m_agent->waitForEvent(Kind::Ended));
    }
};

QTEST_GUILESS_MAIN(RelayCrossingOffersTest)
#include "tst_relaycrossingoffers.moc"
