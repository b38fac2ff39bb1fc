// The phone stack (TestAgent) in a network namespace of its own, which the test command sets up: loopback
// and one end of a veth pair, "merovox0", with 10.77.0.1/24 (broadcast 10.77.0.255) and the multicast route.
// There a PBX on another address than loopback can be offered over plain ws://, and a caller's offer can aim
// ICE checks at a multicast group, broadcast and unspecified addresses and at thousands of hosts; UDP
// listeners on those addresses see every check that arrives.

#include "sipserverpeer.h"
#include "testagent.h"

#include <QFile>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <loopbackcall.h>
#include <media/peerconnection.h>

using namespace merovox::testing;

namespace sipua = merovox::sipua;

using merovox::media::PeerConnection;
using sipua::SipMessage;

namespace {

const QHostAddress kOwnAddress(QStringLiteral("10.77.0.1"));

QJsonObject signIn(const QUrl& server) {
    return {{QStringLiteral("server_url"), server.toString()},
            {QStringLiteral("username"), QStringLiteral("201")},
            {QStringLiteral("realm"), QStringLiteral("demo.merovox.test")},
            {QStringLiteral("full_name"), QStringLiteral("Alex Morgan")}};
}

// A UDP port of this namespace that keeps where each datagram was sent to.
class Listener {
public:
    explicit Listener(quint16 port = 0) {
        m_socket.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams())
                m_destinations.append(m_socket.receiveDatagram().destinationAddress());
        });
    }
    bool isBound() const { return m_socket.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return m_socket.localPort(); }
    bool join(const QHostAddress& group) {
        return m_socket.joinMulticastGroup(group,
                                           QNetworkInterface::interfaceFromName(QStringLiteral("merovox0")));
    }
    const QList<QHostAddress>& destinations() const { return m_destinations; }

private:
    QUdpSocket m_socket;
    QList<QHostAddress> m_destinations;
};

QByteArray candidate(int foundation, quint32 priority, const QByteArray& address, quint16 port) {
    return "a=candidate:" + QByteArray::number(foundation) + " 1 UDP " + QByteArray::number(priority) + ' ' +
           address + ' ' + QByteArray::number(port) + " typ host\r\n";
}

// A test CA and a server certificate for the namespace's own address, made with OpenSSL's command line.
std::optional<QSslConfiguration> serverTls(const QString& folder, QList<QSslCertificate>& authorities) {
    const auto run = [&](const QStringList& arguments) {
        QProcess openssl;
        openssl.setWorkingDirectory(folder);
        openssl.start(QStringLiteral("openssl"), arguments);
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    };
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=IP:" + kOwnAddress.toString().toLatin1() +
                         "\nextendedKeyUsage=serverAuth\n") < 0)
        return std::nullopt;
    extensions.close();
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    if (!run({"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-days", "30", "-subj",
              "/CN=Merovox Namespace CA", "-keyout", "ca.key", "-out", "ca.pem", "-addext",
              "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) ||
        !run({"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-subj", "/CN=" + kOwnAddress.toString(),
              "-keyout", "server.key", "-out", "server.csr"}) ||
        !run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
              "-days", "30", "-extfile", "server.ext", "-out", "server.pem"}))
        return std::nullopt;
    authorities = QSslCertificate::fromPath(folder + QStringLiteral("/ca.pem"));
    const auto certificates = QSslCertificate::fromPath(folder + QStringLiteral("/server.pem"));
    QFile keyFile(folder + QStringLiteral("/server.key"));
    if (authorities.isEmpty() || certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.first());
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    return tls;
}

} // namespace

class HostileNetworkTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void plainWebSocketOnlyToThisComputer();
    void checksGoToUsableCandidatesOnly();

private:
    std::unique_ptr<SipServerPeer> m_peer;
    std::unique_ptr<TestAgent> m_agent;
};

void HostileNetworkTest::initTestCase() {
    QVERIFY2(QNetworkInterface::allAddresses().contains(kOwnAddress),
             "run inside the namespace the test command makes (10.77.0.1 on merovox0)");
    m_agent = std::make_unique<TestAgent>(QStringList{QStringLiteral("127.0.0.1"), kOwnAddress.toString()});
}

// A PBX offered over plain ws:// on another address than loopback is not connected: the registration and
// every call's SDP would cross the network in the clear. Over wss:// to that address, and over ws:// to
// loopback, the agent registers.
void HostileNetworkTest::plainWebSocketOnlyToThisComputer() {
    SipServerPeer elsewhere;
    QVERIFY(elsewhere.listen(kOwnAddress));
    QCOMPARE(elsewhere.url().host(), kOwnAddress.toString());
    QVERIFY(!m_agent->start(signIn(elsewhere.url()), QStringLiteral("unused")));
    QVERIFY(!m_agent->agent().isRunning());
    QVERIFY(!m_agent->agent().isConnecting());
    QCoreApplication::processEvents();
    QVERIFY(!elsewhere.hasConnection());

    QTemporaryDir folder;
    QList<QSslCertificate> authorities;
    const auto tls = serverTls(folder.path(), authorities);
    QVERIFY2(tls, "no test certificate could be made");
    SipServerPeer secure(tls);
    QVERIFY(secure.listen(kOwnAddress));
    QCOMPARE(secure.url().scheme(), QStringLiteral("wss"));
    m_agent->trust(authorities);
    QVERIFY(m_agent->start(signIn(secure.url()), QStringLiteral("unused")));
    QVERIFY(secure.waitForRegistration());
    QVERIFY(m_agent->waitForRegistration());

    m_peer = std::make_unique<SipServerPeer>();
    QVERIFY(m_peer->listen());
    QVERIFY(m_agent->start(signIn(m_peer->url()), QStringLiteral("unused")));
    QVERIFY(m_peer->waitForRegistration());
    QVERIFY(m_agent->waitForRegistration());
}

// The caller's candidates name the mDNS group, the limited and the subnet broadcast, the unspecified address
// and 5,000 loopback hosts, all ahead of its real candidates. The call still carries audio, no check reaches
// the group or those addresses, and the hosts checked are a bounded few.
void HostileNetworkTest::checksGoToUsableCandidatesOnly() {
    QVERIFY(m_peer);
    QVERIFY(m_agent->agent().isRegistered());
    connect(&m_agent->agent(), &sipua::UserAgent::callEvent, this,
            [this](sipua::Call* call, const sipua::CallEvent& event) {
                if (event.kind == sipua::CallEvent::CallInitiation &&
                    call->direction() == sipua::Call::Direction::Incoming)
                    call->answer(m_agent->capture());
            });

    Listener multicast(5353);
    QVERIFY(multicast.isBound());
    QVERIFY(multicast.join(QHostAddress(QStringLiteral("224.0.0.251"))));
    Listener limitedBroadcast;
    Listener subnetBroadcast;
    Listener unspecified;
    Listener hosts;
    for (const Listener* listener : {&limitedBroadcast, &subnetBroadcast, &unspecified, &hosts})
        QVERIFY(listener->isBound());

    merovox::media::MediaEngine farEngine(merovox::media::testing::loopbackSettings());
    auto far = farEngine.createPeerConnection();
    QString offered;
    far->createOffer([&](const PeerConnection::Description& description) { offered = description.sdp; });
    QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), 10000);
    QByteArray hostile = candidate(9001, 2130706431, "224.0.0.251", 5353) +
                         candidate(9002, 2130706431, "255.255.255.255", limitedBroadcast.port()) +
                         candidate(9003, 2130706431, "10.77.0.255", subnetBroadcast.port()) +
                         candidate(9004, 2130706431, "0.0.0.0", unspecified.port());
    for (int n = 0; n < 5000; ++n) {
        const QByteArray host =
            "127.1." + QByteArray::number(n / 250) + '.' + QByteArray::number(n % 250 + 1);
        hostile += candidate(n + 1, 2130706000, host, hosts.port());
    }
    // The audio m-section is the description's last: the candidates go at its end.
    QByteArray sdp = offered.toUtf8();
    if (!sdp.endsWith("\r\n"))
        sdp += "\r\n";
    sdp += hostile;

    const QByteArray callId = "hostile-candidates";
    const SipMessage invite = m_peer->invite(callId, sdp);
    m_peer->send(invite);
    const auto ok = m_peer->waitForFinal(callId, 20000);
    QVERIFY2(ok, "the call was not answered");
    QCOMPARE(ok->statusCode(), 200);
    QSignalSpy audioStarted(far.get(), &PeerConnection::remoteAudioStarted);
    QString remoteError = QStringLiteral("pending");
    far->setRemoteDescription(PeerConnection::SdpType::Answer, QString::fromUtf8(ok->body()),
                              [&](const QString& error) { remoteError = error; });
    QTRY_VERIFY(remoteError != QLatin1String("pending"));
    QCOMPARE(remoteError, QString());
    m_peer->send(SipServerPeer::inDialog("ACK", invite, *ok));

    // Checks go out in the order of the pairs' priorities: once the loopback hosts are being checked, the
    // four candidates ranked above them would have been too.
    QTRY_VERIFY_WITH_TIMEOUT(!hosts.destinations().isEmpty(), 30000);
    QVERIFY2(!audioStarted.isEmpty() || audioStarted.wait(20000), "no audio from the agent");
    QVERIFY(multicast.destinations().isEmpty());
    QVERIFY(limitedBroadcast.destinations().isEmpty());
    QVERIFY(subnetBroadcast.destinations().isEmpty());
    QVERIFY(unspecified.destinations().isEmpty());
    const QSet<QHostAddress> checked(hosts.destinations().cbegin(), hosts.destinations().cend());
    qInfo("loopback hosts checked: %lld of 5000 offered", qlonglong(checked.size()));
    QVERIFY(checked.size() <= 30);

    m_peer->send(SipServerPeer::inDialog("BYE", invite, *ok));
    QVERIFY(m_agent->waitForEvent(sipua::CallEvent::Ended));
    far->close();
}

QTEST_GUILESS_MAIN(HostileNetworkTest)
#include "tst_hostilenetwork.moc"
