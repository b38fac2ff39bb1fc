// The one reading of a description's audio direction and video that the agent and the engine share.
#include <QTest>
#include <telephony/sdpreading.h>

using merovox::telephony::MediaDirection;

// Checks how a session description's text is read for two answers: the direction of its audio and
// whether it carries video. Each test slot is fed by the slot of the same name plus _data, whose
// rows pair a description with the expected answer. Most rows are assembled from a shared preamble
// and ready-made media sections, so a row shows just the lines that matter to it. The metatype
// declaration lets the direction enum serve as a column type.
Q_DECLARE_METATYPE(MediaDirection)

namespace {

// A description with the given session-level lines and media sections (each a full section, m-line first).
QByteArray description(const QByteArray& sessionLines, const QByteArrayList& sections) {
    // Session lines go after t= and before the first m-line; placed any later, they would belong
    // to a media section. Callers supply their own line endings.
    QByteArray sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n" + sessionLines;
    for (const QByteArray& section : sections)
        sdp += section;
    return sdp;
}

// Ends with a line break and states no direction, so a row can append attributes that fall inside
// this section.
const QByteArray kAudio = "m=audio 40000 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n";
const QByteArray kVideo = "m=video 40002 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n";

} // namespace

class SdpReadingTest : public QObject {
    Q_OBJECT

private slots:
    void audioDirection_data();
    void audioDirection();
    void video_data();
    void video();
};

void SdpReadingTest::audioDirection_data() {
    QTest::addColumn<QByteArray>("sdp");
    QTest::addColumn<MediaDirection>("direction");

    QTest::newRow("nothing stated") << description({}, {kAudio}) << MediaDirection::SendRecv;
    QTest::newRow("the stream's own") << description({}, {kAudio + "a=sendonly\r\n"}) << MediaDirection::SendOnly;
    QTest::newRow("the session's") << description("a=inactive\r\n", {kAudio}) << MediaDirection::Inactive;
    QTest::newRow("the stream's over the session's")
        << description("a=sendonly\r\n", {kAudio + "a=recvonly\r\n"}) << MediaDirection::RecvOnly;
    // The inactive line sits in the video section, and the audio section after it states nothing,
    // so the default applies.
    QTest::newRow("another stream's does not count")
        << description({}, {kVideo + "a=inactive\r\n", kAudio}) << MediaDirection::SendRecv;
    QTest::newRow("only the first audio stream")
        << description({}, {kAudio + "a=sendonly\r\n", kAudio + "a=recvonly\r\n"}) << MediaDirection::SendOnly;
    // Written out by hand because description() ends its lines with \r\n.
    QTest::newRow("line feeds without carriage returns")
        << QByteArray("v=0\ns=-\nt=0 0\nm=audio 9 RTP/AVP 0\na=recvonly\n") << MediaDirection::RecvOnly;
    // A level may state one direction only; one that states two allows only what both allow.
    QTest::newRow("sendonly then recvonly")
        << description({}, {kAudio + "a=sendonly\r\na=recvonly\r\n"}) << MediaDirection::Inactive;
    QTest::newRow("sendonly then inactive")
        << description({}, {kAudio + "a=sendonly\r\na=inactive\r\n"}) << MediaDirection::Inactive;
    QTest::newRow("sendrecv then sendonly")
        << description({}, {kAudio + "a=sendrecv\r\na=sendonly\r\n"}) << MediaDirection::SendOnly;
    // Receive only and both ways share just receiving, so the later, wider line must not win.
    QTest::newRow("twice at session level")
        << description("a=recvonly\r\na=sendrecv\r\n", {kAudio}) << MediaDirection::RecvOnly;
    // The media type is the m-line's whole first word.
    QTest::newRow("an audiox stream is not audio")
        << description({}, {"m=audiox 40000 RTP/AVP 0\r\na=inactive\r\n", kAudio + "a=sendonly\r\n"})
        << MediaDirection::SendOnly;
    QTest::newRow("no description") << QByteArray() << MediaDirection::SendRecv;
}

void SdpReadingTest::audioDirection() {
    QFETCH(QByteArray, sdp);
    QFETCH(MediaDirection, direction);
    // Qualified because the slot has the same name and would otherwise be found first.
    QCOMPARE(merovox::telephony::audioDirection(sdp), direction);
}

void SdpReadingTest::video_data() {
    QTest::addColumn<QByteArray>("sdp");
    QTest::addColumn<bool>("video");

    QTest::newRow("audio only") << description({}, {kAudio}) << false;
    QTest::newRow("audio and video") << description({}, {kAudio, kVideo}) << true;
    QTest::newRow("a videox stream is not video")
        << description({}, {kAudio, "m=videox 40002 RTP/AVP 96\r\n"}) << false;
    // Fails a reader that merely searches the text for "video".
    QTest::newRow("video named in an attribute only")
        << description({}, {kAudio + "a=content:video\r\n"}) << false;
    QTest::newRow("no description") << QByteArray() << false;
}

void SdpReadingTest::video() {
    QFETCH(QByteArray, sdp);
    QFETCH(bool, video);
    QCOMPARE(merovox::telephony::hasVideo(sdp), video);
}

// Runs the tests without creating an application object, so code under test can't rely on one.
QTEST_APPLESS_MAIN(SdpReadingTest)
#include "tst_sdpreading.moc"
