// Which remote ICE candidates reach the agent: a caller must not aim our connectivity checks at multicast
// groups, broadcast addresses, unspecified addresses or at any number of hosts.
#include <QtTest>
#include <media/remotecandidates.h>

using namespace merovox::media::sdp;

// Single candidates go through isUsableRemoteCandidate one row at a time. The two tests after the
// table run whole descriptions through withUsableCandidates and check what is cut and what must
// come back unchanged.
class RemoteCandidatesTest : public QObject {
    Q_OBJECT
private slots:
    void judgesEachCandidate_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("usable");
        const auto row = [](const char* name, const char* candidate, bool usable) {
            QTest::newRow(name) << QString::fromLatin1(candidate) << usable;
        };
        row("host", "candidate:1 1 UDP 2122260223 192.0.2.10 50000 typ host", true);
        row("without the attribute name", "1 1 udp 2122260223 192.0.2.10 50000 typ host", true);
        row("server reflexive",
            "candidate:2 1 UDP 1686052607 203.0.113.7 61000 typ srflx raddr 192.0.2.10 "
            "rport 50000",
            true);
        // The zero address and port here belong to the related pair after raddr and rport. The
        // same values in the candidate's own address and port are refused further down, so the
        // related pair must not be judged by those rules.
        row("relayed", "candidate:3 1 UDP 41885439 198.51.100.1 3478 typ relay raddr 0.0.0.0 rport 0", true);
        row("loopback", "candidate:1 1 UDP 2122260223 127.0.0.1 50000 typ host", true);
        row("IPv4 link-local", "candidate:1 1 UDP 2122260223 169.254.7.7 50000 typ host", true);
        row("IPv6", "candidate:1 1 UDP 2122260223 2001:db8::5 50000 typ host", true);
        row("IPv6 link-local", "candidate:1 1 UDP 2122260223 fe80::1 50000 typ host", true);
        // A .local name passes although it is no address, while an ordinary host name such as
        // tracker.example is refused below.
        row("mDNS name",
            "candidate:1 1 UDP 2122260223 1f0c2a9e-58b2-4f52-9f6b-8a1e0f3d2c11.local 50000 typ host", true);
        row("RTCP component", "candidate:1 2 UDP 2122260222 192.0.2.10 50001 typ host", true);
        row("extensions after the type",
            "candidate:1 1 UDP 2122260223 192.0.2.10 50000 typ host generation 0 network-id 1", true);

        row("mDNS multicast group", "candidate:1 1 UDP 2122260223 224.0.0.251 5353 typ host", false);
        row("top of multicast", "candidate:1 1 UDP 2122260223 239.255.255.250 1900 typ host", false);
        row("limited broadcast", "candidate:1 1 UDP 2122260223 255.255.255.255 9 typ host", false);
        row("reserved", "candidate:1 1 UDP 2122260223 240.0.0.1 9 typ host", false);
        row("unspecified", "candidate:1 1 UDP 2122260223 0.0.0.0 50000 typ host", false);
        row("this network", "candidate:1 1 UDP 2122260223 0.1.2.3 50000 typ host", false);
        row("this computer's subnet broadcast", "candidate:1 1 UDP 2122260223 10.1.255.255 9 typ host",
            false);
        row("IPv6 unspecified", "candidate:1 1 UDP 2122260223 :: 50000 typ host", false);
        row("IPv6 multicast", "candidate:1 1 UDP 2122260223 ff02::fb 5353 typ host", false);
        // The multicast group sits in the last four bytes of an IPv6 address, so the mapped IPv4
        // address has to be judged as well.
        row("IPv4-mapped multicast", "candidate:1 1 UDP 2122260223 ::ffff:224.0.0.251 5353 typ host", false);
        row("port 0", "candidate:1 1 UDP 2122260223 192.0.2.10 0 typ host", false);
        // One more than 16 bits can hold. Narrowed before the range check, it would turn into 0.
        row("port beyond 65535", "candidate:1 1 UDP 2122260223 192.0.2.10 65536 typ host", false);
        row("TCP (ICE-TCP is off)", "candidate:1 1 TCP 2122260223 192.0.2.10 9 typ host tcptype active",
            false);
        row("component 0", "candidate:1 0 UDP 2122260223 192.0.2.10 50000 typ host", false);
        row("unknown type", "candidate:1 1 UDP 2122260223 192.0.2.10 50000 typ other", false);
        // Has eight fields, as many as a valid line, so the missing typ keyword is the only ground
        // for refusing it.
        row("no typ", "candidate:1 1 UDP 2122260223 192.0.2.10 50000 host x", false);
        row("a host name to look up", "candidate:1 1 UDP 2122260223 tracker.example 50000 typ host", false);
        row("address with a port in it", "candidate:1 1 UDP 2122260223 192.0.2.10:5 50000 typ host", false);
        row("truncated address", "candidate:1 1 UDP 2122260223 192.0.2 50000 typ host", false);
        row("negative priority", "candidate:1 1 UDP -5 192.0.2.10 50000 typ host", false);
        row("too few fields", "candidate:1 1 UDP 2122260223 192.0.2.10 50000", false);
        row("empty", "", false);
    }

    void judgesEachCandidate() {
        QFETCH(QString, candidate);
        QFETCH(bool, usable);
        QCOMPARE(isUsableRemoteCandidate(candidate, {"10.1.255.255"}), usable);
    }

    void keepsUsableCandidatesUpToTheCapPerStream() {
        // The first candidate line stands above the m= lines and is expected to go even though its
        // address is usable. The first audio section then opens with a multicast candidate.
        QString sdp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                                     "a=candidate:1 1 UDP 2122260223 192.0.2.1 9 typ host\r\n"
                                     "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\n"
                                     "a=candidate:1 1 UDP 2122260223 224.0.0.251 5353 typ host\r\n");
        for (int n = 0; n < 5000; ++n)
            sdp += QStringLiteral("a=candidate:%1 1 UDP 2122260223 10.%2.%3.%4 9 typ host\r\n")
                       .arg(n)
                       .arg(n / 250 / 256 + 2)
                       .arg(n / 250 % 256)
                       .arg(n % 250 + 1);
        sdp += QStringLiteral("a=rtpmap:111 opus/48000/2\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\nc=IN IP4 0.0.0.0\r\n"
                              "a=candidate:1 1 UDP 2122260223 192.0.2.9 9 typ host\r\n");
        const QString filtered = withUsableCandidates(sdp);
        const QStringList lines = filtered.split(QStringLiteral("\r\n"));
        // Splitting at the media lines gives three parts: the session lines, the flooded stream
        // and the stream with one candidate.
        const auto sections = filtered.split(QStringLiteral("m=audio"));
        QCOMPARE(sections.size(), 3);
        QCOMPARE(sections[0].count(QStringLiteral("a=candidate:")), 0);
        QCOMPARE(sections[1].count(QStringLiteral("a=candidate:")), kMaxRemoteCandidates);
        // The cap counts afresh for each stream, so the full first stream takes nothing from the
        // second.
        QCOMPARE(sections[2].count(QStringLiteral("a=candidate:")), 1);
        QVERIFY(!filtered.contains(QStringLiteral("224.0.0.251")));
        // The first ones are kept, and every other line stays as it was.
        QVERIFY(filtered.contains(QStringLiteral("a=candidate:0 1 UDP 2122260223 10.2.0.1 9 typ host\r\n")));
        // Numbering starts at 0, so 30 is the 31st usable candidate and this line holds only for a
        // cap of at most 30. The space at the end keeps numbers such as 300 from matching.
        QVERIFY(!filtered.contains(QStringLiteral("a=candidate:30 ")));
        QVERIFY(lines.contains(QStringLiteral("a=rtpmap:111 opus/48000/2")));
        // An unspecified address is refused in a candidate but stays in a c= line, which the
        // filter leaves alone.
        QVERIFY(lines.contains(QStringLiteral("c=IN IP4 0.0.0.0")));
    }

    void leavesDescriptionsWithoutHostileCandidatesAlone() {
        // The lines end in a bare \n, so the exact comparison also shows that line ends are not
        // rewritten.
        const QString sdp = QStringLiteral("v=0\no=- 1 1 IN IP4 127.0.0.1\ns=-\nt=0 0\nm=audio 9 RTP/AVP 0\n"
                                           "a=candidate:1 1 UDP 2122260223 127.0.0.1 40000 typ host\n");
        QCOMPARE(withUsableCandidates(sdp), sdp);
    }
};

QTEST_GUILESS_MAIN(RemoteCandidatesTest)
#include "tst_remotecandidates.moc"
