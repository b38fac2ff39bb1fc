/*
 * Checks the functions that read and rewrite session descriptions: completing an answer with
 * telephone events, keeping agreed formats in a new offer, changing direction and setup role, and
 * stating the default candidate. The descriptions are built as text from a few templates, passed
 * through one sdp function, and the result is searched line by line or read back through the
 * parsers. Most expectations compare counts as well as contents, so that a line added beside the
 * old one instead of replacing it is noticed.
 */
#include <QtTest/QTest>
#include <media/sdp.h>
#include <telephony/sdpreading.h>

using namespace merovox::media;

namespace {

// Reads the direction with the telephony parser, not with the media code that writes it, so the
// rewriting is checked by a second reader.
MediaDirection statedDirection(const QString& sdp) {
    return merovox::telephony::audioDirection(sdp.toUtf8());
}

// Offers telephone events at two clock rates, 110 at 48 kHz and 126 at 8 kHz. The tests rely on
// this pair to see which one goes with the chosen codec.
const QString Offer = QStringLiteral("v=0\r\n"
                                     "o=- 1 0 IN IP4 0.0.0.0\r\n"
                                     "s=-\r\n"
                                     "t=0 0\r\n"
                                     "a=group:BUNDLE 0\r\n"
                                     "m=audio 9 UDP/TLS/RTP/SAVPF 111 0 8 110 126\r\n"
                                     "c=IN IP4 0.0.0.0\r\n"
                                     "a=mid:0\r\n"
                                     "a=sendrecv\r\n"
                                     "a=setup:actpass\r\n"
                                     "a=rtpmap:111 opus/48000/2\r\n"
                                     "a=rtpmap:0 PCMU/8000\r\n"
                                     "a=rtpmap:8 PCMA/8000\r\n"
                                     "a=rtpmap:110 telephone-event/48000\r\n"
                                     "a=fmtp:110 0-16\r\n"
                                     "a=rtpmap:126 telephone-event/8000\r\n");

// The rtpmap text is put at the very end, so each line in it must bring its own \r\n; it may be
// empty. The result has no direction attribute unless the caller adds one, and it serves as an
// offer in some rows too.
QString answerWith(const QString& formats, const QString& rtpmaps) {
    return QStringLiteral(
               "v=0\r\no=- 2 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF %1\r\n"
               "c=IN IP4 0.0.0.0\r\na=mid:0\r\na=setup:active\r\n%2")
        .arg(formats, rtpmaps);
}

} // namespace

class SdpTest : public QObject {
    Q_OBJECT

private slots:
    void answerGetsTheOfferedTelephoneEvent_data();
    void answerGetsTheOfferedTelephoneEvent();
    void offerMadeAgainKeepsTheAgreedFormats_data();
    void offerMadeAgainKeepsTheAgreedFormats();
    void directionIsReadAndRewritten();
    void answerDirection_data();
    void answerDirection();
    void missingCandidatesAreAddedOnce();
    void sentDescriptionsStateTheirDefaultCandidate_data();
    void sentDescriptionsStateTheirDefaultCandidate();
    void setupRoleIsReplaced();
    void garbageIsNoDescription();
    void offersTheEngineCanAnswer_data();
    void offersTheEngineCanAnswer();
};

void SdpTest::answerGetsTheOfferedTelephoneEvent_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("eventType");
    // The answer names no events. Opus runs at 48000, so type 110 is taken from the offer and not
    // 126.
    QTest::newRow("opus takes the 48 kHz events")
        << answerWith("111", "a=rtpmap:111 opus/48000/2\r\n") << "OPUS" << 110;
    QTest::newRow("PCMU takes the 8 kHz events")
        << answerWith("0", "a=rtpmap:0 PCMU/8000\r\n") << "PCMU" << 126;
    // The answer maps 101 itself. Type 126 of the offer would fit the 8 kHz rate too, but must not
    // be added beside it.
    QTest::newRow("events already present are kept")
        << answerWith("8 101", "a=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\n") << "PCMA"
        << 101;
}

void SdpTest::answerGetsTheOfferedTelephoneEvent() {
    QFETCH(QString, answer);
    QFETCH(QString, codec);
    QFETCH(int, eventType);
    const QString completed = sdp::withTelephoneEvent(answer, Offer);
    const auto negotiated = sdp::negotiatedCodec(completed);
    // QVERIFY leaves the function on failure, so an empty result is not dereferenced below.
    QVERIFY(negotiated);
    QCOMPARE(negotiated->encodingName, codec);
    QCOMPARE(negotiated->telephoneEventPayloadType.value_or(-1), eventType);
    // Just one mapping may be there: adding both of the offer's event types would give 2.
    QCOMPARE(completed.count(QStringLiteral("telephone-event")), 1);
}

void SdpTest::offerMadeAgainKeepsTheAgreedFormats_data() {
    QTest::addColumn<QString>("currentLocal");
    QTest::addColumn<QString>("currentRemote");
    QTest::addColumn<QString>("formats");
    QTest::addColumn<QStringList>("rtpmaps");
    const QString relayAnswer = answerWith(
        QStringLiteral("0 126"),
        QStringLiteral("a=rtpmap:0 PCMU/8000\r\na=rtpmap:126 telephone-event/8000\r\na=fmtp:126 0-15\r\n"));
    // The agreed formats are those both sides list: 111 0 8 110 126 against 0 126 leaves 0 126.
    QTest::newRow("we offered, PCMU and 8 kHz events were answered")
        << Offer << relayAnswer << QStringLiteral("0 126")
        << QStringList{QStringLiteral("0 PCMU/8000"), QStringLiteral("126 telephone-event/8000")};
    const QString events = QStringLiteral("a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n");
    // The phone lists 8 and 0 without rtpmap lines, which is allowed for static payload types.
    // Type 0 drops out because our answer does not list it.
    const QString phoneOffer = answerWith(QStringLiteral("8 0 101"), events);
    const QString ourAnswer =
        answerWith(QStringLiteral("8 101"), QStringLiteral("a=rtpmap:8 PCMA/8000\r\n") + events);
    QTest::newRow("we answered a phone's PCMA")
        << ourAnswer << phoneOffer << QStringLiteral("8 101")
        << QStringList{QStringLiteral("8 PCMA/8000"), QStringLiteral("101 telephone-event/8000")};
    // Both sides list 110, but it means 48 kHz events here and 8 kHz events at the peer. An equal
    // number is not enough, so only 0 is left.
    QTest::newRow("a payload type the peer maps otherwise is not agreed")
        << Offer
        << answerWith(QStringLiteral("0 110"), QStringLiteral("a=rtpmap:110 telephone-event/8000\r\n"))
        << QStringLiteral("0") << QStringList{QStringLiteral("0 PCMU/8000")};
}

void SdpTest::offerMadeAgainKeepsTheAgreedFormats() {
    QFETCH(QString, currentLocal);
    QFETCH(QString, currentRemote);
    QFETCH(QString, formats);
    QFETCH(QStringList, rtpmaps);
    // What webrtcbin builds again from its codec preferences.
    const QString created = answerWith(QStringLiteral("111 110"),
                                       QStringLiteral("a=rtpmap:111 opus/48000/2\r\n"
                                                      "a=rtcp-fb:111 transport-cc\r\n"
                                                      "a=fmtp:111 useinbandfec=1\r\n"
                                                      "a=rtpmap:110 telephone-event/48000\r\n"
                                                      "a=sendonly\r\n"));
    const QString offer = sdp::withAgreedFormats(created, currentLocal, currentRemote);
    // The searched text runs to the end of the line, so a leftover format after the agreed ones
    // would fail it.
    QVERIFY2(offer.contains(QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF %1\r\n").arg(formats)),
             qPrintable(offer));
    QStringList listed;
    for (const QString& line : offer.split(QStringLiteral("\r\n"))) {
        // The nine characters cut off are the length of "a=rtpmap:". What is left is compared as a
        // list, so the order of the mappings counts too.
        if (line.startsWith(QStringLiteral("a=rtpmap:")))
            listed.append(line.mid(9));
    }
    QCOMPARE(listed, rtpmaps);
    QVERIFY(!offer.contains(QStringLiteral("opus")));
    // The fmtp and rtcp-fb lines of a dropped payload type have to go with it, or they would refer
    // to a format the m= line no longer lists.
    QVERIFY(!offer.contains(QStringLiteral("a=fmtp:111")));
    QVERIFY(!offer.contains(QStringLiteral("a=rtcp-fb:111")));
    // The direction comes from the newly created offer. The descriptions in force do not say
    // sendonly, so taking it from them would undo a hold.
    QCOMPARE(statedDirection(offer), MediaDirection::SendOnly);
    // No codec agreed: webrtcbin's offer stands.
    QCOMPARE(sdp::withAgreedFormats(created, currentLocal, answerWith(QStringLiteral("9"), {})), created);
    // Only the events of type 126 are common here. Telephone events alone are no audio codec, so
    // this counts as nothing agreed.
    QCOMPARE(sdp::withAgreedFormats(created, Offer,
                                    answerWith(QStringLiteral("126"),
                                               QStringLiteral("a=rtpmap:126 telephone-event/8000\r\n"))),
             created);
}

void SdpTest::directionIsReadAndRewritten() {
    QCOMPARE(statedDirection(Offer), MediaDirection::SendRecv);
    const QString held = sdp::withDirection(Offer, MediaDirection::SendOnly);
    QCOMPARE(statedDirection(held), MediaDirection::SendOnly);
    // The searched text matches sendrecv as well as sendonly, so a count of 1 shows that the old
    // attribute was replaced.
    QCOMPARE(held.count(QStringLiteral("a=send")), 1);
    QCOMPARE(statedDirection(sdp::withDirection(held, MediaDirection::Inactive)),
             MediaDirection::Inactive);
    // No attribute at all means sendrecv.
    QCOMPARE(statedDirection(answerWith("0", "a=rtpmap:0 PCMU/8000\r\n")), MediaDirection::SendRecv);
}

// Both directions are seen from the side that states them. We may send only if the peer receives,
// and receive only if the peer sends: an offer of sendonly against a wish for sendrecv leaves
// recvonly, and against a wish for sendonly leaves nothing, hence inactive.
void SdpTest::answerDirection_data() {
    QTest::addColumn<MediaDirection>("offered");
    QTest::addColumn<MediaDirection>("wanted");
    QTest::addColumn<MediaDirection>("answered");
    QTest::newRow("plain call") << MediaDirection::SendRecv << MediaDirection::SendRecv
                                << MediaDirection::SendRecv;
    QTest::newRow("held by the peer")
        << MediaDirection::SendOnly << MediaDirection::SendRecv << MediaDirection::RecvOnly;
    QTest::newRow("held both ways") << MediaDirection::SendOnly << MediaDirection::SendOnly
                                    << MediaDirection::Inactive;
    QTest::newRow("peer inactive") << MediaDirection::Inactive << MediaDirection::SendRecv
                                   << MediaDirection::Inactive;
    QTest::newRow("we hold") << MediaDirection::SendRecv << MediaDirection::SendOnly
                             << MediaDirection::SendOnly;
}

void SdpTest::answerDirection() {
    QFETCH(MediaDirection, offered);
    QFETCH(MediaDirection, wanted);
    QFETCH(MediaDirection, answered);
    QCOMPARE(merovox::telephony::answerDirection(offered, wanted), answered);
}

void SdpTest::missingCandidatesAreAddedOnce() {
    // The candidates come without the "a=" that makes them attribute lines; completed() adds it.
    const QList<sdp::LocalCandidate> candidates{
        {0, QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host")},
        {0, QStringLiteral("candidate:2 1 UDP 2015363327 ::1 40002 typ host")}};
    const QString once = sdp::completed(Offer, candidates);
    QCOMPARE(once.count(QStringLiteral("a=candidate:")), 2);
    QVERIFY(once.contains(QStringLiteral("a=candidate:2 1 UDP 2015363327 ::1 40002 typ host")));
    // A second pass over its own result must change nothing: candidates already listed are
    // recognised and not added again.
    QCOMPARE(sdp::completed(once, candidates), once);
}

namespace {

// Descriptions as webrtcbin makes them: the placeholder address and port, the trickle option, and the
// gathered candidates listed (%1) when the description is the first one made.
const QString MadeOffer = QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                         "a=ice-options:trickle\r\na=group:BUNDLE audio0\r\n"
                                         "m=audio 9 UDP/TLS/RTP/SAVPF 111 0 8 101\r\nc=IN IP4 0.0.0.0\r\n"
                                         "a=setup:actpass\r\na=mid:audio0\r\na=rtcp-mux\r\na=sendrecv\r\n"
                                         "a=rtpmap:111 OPUS/48000/2\r\n%1");
// Here trickle shares its line with renomination and stands below the m= line, while in MadeOffer
// it is alone and above it. Removing it must work in both places and keep the other option.
const QString MadeAnswer = QStringLiteral("v=0\r\no=- 2 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                          "a=group:BUNDLE 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\n"
                                          "c=IN IP4 0.0.0.0\r\na=ice-options:trickle renomination\r\n"
                                          "a=setup:active\r\na=mid:0\r\na=rtcp-mux\r\na=sendrecv\r\n"
                                          "a=rtpmap:111 OPUS/48000/2\r\n%1");

// An empty list gives an empty string, so the template's %1 then disappears without leaving a
// blank line.
QString listed(const QStringList& candidates) {
    QString lines;
    for (const QString& candidate : candidates)
        lines += QStringLiteral("a=") + candidate + QStringLiteral("\r\n");
    return lines;
}

// Returns the first match only, and an empty string if there is none, which then fails the
// caller's comparison.
QString lineStarting(const QString& sdp, const QString& start) {
    for (const QString& line : sdp.split(QStringLiteral("\r\n")))
        if (line.startsWith(start))
            return line;
    return {};
}

} // namespace

// The expected m= text ends in a space after the port, so port 9 cannot be mistaken for the
// beginning of a longer number.
void SdpTest::sentDescriptionsStateTheirDefaultCandidate_data() {
    QTest::addColumn<QString>("made");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("mline");
    QTest::addColumn<QString>("connection");

    // Only the last entry may become the default. The first is TCP, the third is component 2, and
    // the fourth has the lower priority, 2015363071 against 2015363327. The second has the same
    // priority as the last and comes earlier, but is IPv6, and IPv4 is preferred.
    const QStringList host{
        QStringLiteral("candidate:1 1 TCP 1015021823 192.168.1.20 9 typ host tcptype active"),
        QStringLiteral("candidate:2 1 UDP 2015363327 2001:db8::20 41002 typ host"),
        QStringLiteral("candidate:3 2 UDP 2015363326 192.168.1.20 41003 typ host"),
        QStringLiteral("candidate:4 1 UDP 2015363071 192.168.1.20 41004 typ host"),
        QStringLiteral("candidate:5 1 UDP 2015363327 10.0.0.5 41005 typ host")};
    // The added candidate has a lower priority than the UDP host candidates, 1679819007, yet is
    // expected as the default: the server-reflexive type counts before priority.
    const QStringList reflexive =
        host +
        QStringList{QStringLiteral(
            "candidate:6 1 UDP 1679819007 203.0.113.7 52006 typ srflx raddr 192.168.1.20 rport 41004")};
    // Pairs each candidate set with the address and port it should lead to. With IPv6 alone the c=
    // line has to change to IP6 as well; without candidates the placeholder address and port stay.
    const struct {
        const char* name;
        QStringList candidates;
        QString mline;
        QString connection;
    } sets[] = {
        {"host only", host, QStringLiteral("m=audio 41005 "), QStringLiteral("c=IN IP4 10.0.0.5")},
        {"host and server-reflexive", reflexive, QStringLiteral("m=audio 52006 "),
         QStringLiteral("c=IN IP4 203.0.113.7")},
        {"IPv6 only", {host[1]}, QStringLiteral("m=audio 41002 "), QStringLiteral("c=IN IP6 2001:db8::20")},
        {"none", {}, QStringLiteral("m=audio 9 "), QStringLiteral("c=IN IP4 0.0.0.0")},
    };
    for (const auto& set : sets) {
        // The first offer and answer list their candidates; an offer made again lists none and gets the
        // gathered ones.
        QTest::addRow("offer, %s", set.name)
            << MadeOffer.arg(listed(set.candidates)) << set.candidates << set.mline << set.connection;
        QTest::addRow("answer, %s", set.name)
            << MadeAnswer.arg(listed(set.candidates)) << set.candidates << set.mline << set.connection;
        QTest::addRow("offer again, %s", set.name)
            << MadeOffer.arg(QString()) << set.candidates << set.mline << set.connection;
    }
}

void SdpTest::sentDescriptionsStateTheirDefaultCandidate() {
    QFETCH(QString, made);
    QFETCH(QStringList, candidates);
    QFETCH(QString, mline);
    QFETCH(QString, connection);
    QList<sdp::LocalCandidate> gathered;
    // The first offer and answer already list these same candidates, so the count further down
    // also proves that none is added twice.
    for (const QString& candidate : candidates)
        gathered.append({0, candidate});

    const QString sent = sdp::completed(made, gathered);
    QVERIFY2(lineStarting(sent, QStringLiteral("m=audio")).startsWith(mline), qPrintable(sent));
    QCOMPARE(lineStarting(sent, QStringLiteral("c=")), connection);
    // The placeholder c= line has to be rewritten in place, not joined by a second one.
    QCOMPARE(sent.count(QStringLiteral("c=")), 1);
    // The trickle option tells the peer that more candidates may follow, which does not fit a
    // description that lists them all.
    QVERIFY2(!sent.contains(QStringLiteral("trickle")), qPrintable(sent));
    QCOMPARE(sent.count(QStringLiteral("a=candidate:")), candidates.size());
    // Other ICE options stay.
    QCOMPARE(sent.contains(QStringLiteral("a=ice-options:renomination")),
             made.contains(QStringLiteral("renomination")));
    QCOMPARE(statedDirection(sent), MediaDirection::SendRecv);
}

void SdpTest::setupRoleIsReplaced() {
    QCOMPARE(sdp::setupRole(Offer), QStringLiteral("actpass"));
    const QString passive = sdp::withSetupRole(Offer, QStringLiteral("passive"));
    QCOMPARE(sdp::setupRole(passive), QStringLiteral("passive"));
    // One setup line left means the role was changed in place.
    QCOMPARE(passive.count(QStringLiteral("a=setup")), 1);
}

void SdpTest::garbageIsNoDescription() {
    QVERIFY(!sdp::isValid(QString()));
    // QStringLiteral takes its length from the literal, so the leading NUL is part of the string
    // and does not end it.
    QVERIFY(!sdp::offersUsableAudio(QStringLiteral("\0v=0\r\n")));
    QVERIFY(!sdp::isValid(QStringLiteral("hello")));
    QVERIFY(!sdp::negotiatedCodec(QStringLiteral("v=0\r\n")));
    // Text that cannot be parsed comes back as it was, not as an empty string.
    QCOMPARE(sdp::withTelephoneEvent(QStringLiteral("junk"), Offer), QStringLiteral("junk"));
}

// Each refused row spoils one thing in an otherwise workable offer, so a failure points to the
// rule concerned.
void SdpTest::offersTheEngineCanAnswer_data() {
    QTest::addColumn<QString>("offer");
    QTest::addColumn<bool>("usable");
    QTest::newRow("a browser's offer") << Offer << true;
    // Without an rtpmap line the codec has to follow from the number: 8 is PCMA in the standard
    // audio profile.
    QTest::newRow("PCMA by its static number") << answerWith("8", {}) << true;
    QTest::newRow("G.722 only") << answerWith("9", "a=rtpmap:9 G722/8000\r\n") << false;
    QTest::newRow("telephone-event only")
        << answerWith("101", "a=rtpmap:101 telephone-event/8000\r\n") << false;
    // The codec itself is supported, but an RTP payload type has seven bits and ends at 127.
    QTest::newRow("payload type 99999") << answerWith("99999", "a=rtpmap:99999 opus/48000/2\r\n") << false;
    QTest::newRow("opus at another rate") << answerWith("111", "a=rtpmap:111 opus/16000/2\r\n") << false;
    // Port 0 marks a stream as refused or switched off. The copy is needed because replace()
    // changes the string it is called on, and Offer is const.
    QTest::newRow("port 0") << QString(Offer).replace(QStringLiteral("m=audio 9"),
                                                      QStringLiteral("m=audio 0"))
                            << false;
    QTest::newRow("video only") << QString(Offer).replace(QStringLiteral("m=audio"),
                                                          QStringLiteral("m=video"))
                                << false;
    QTest::newRow("no media lines") << QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n")
                                    << false;
}

void SdpTest::offersTheEngineCanAnswer() {
    QFETCH(QString, offer);
    QFETCH(bool, usable);
    QCOMPARE(sdp::offersUsableAudio(offer), usable);
}

QTEST_GUILESS_MAIN(SdpTest)
#include "tst_sdp.moc"
