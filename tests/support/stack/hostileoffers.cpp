#include "hostileoffers.h"

namespace merovox::testing {

namespace {

// A WebRTC offer's session part; each case adds its media lines.
QByteArray offer(const QByteArray& media) {
    return "v=0\r\n"
           "o=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n"
           "s=-\r\n"
           "t=0 0\r\n"
           "a=fingerprint:sha-256 "
           "3A:96:6D:57:B2:C2:C7:61:A0:46:3E:1C:97:39:D3:F7:0A:88:A0:B1:EC:11:7F:85:5A:5C:A4:12:5B:8C:E9:"
           "44\r\n" +
           media;
}

// `attributes` must end with a line break or be empty, since the candidate line is appended
// straight after it.
QByteArray audio(const QByteArray& port, const QByteArray& formats, const QByteArray& attributes) {
    return "m=audio " + port + " UDP/TLS/RTP/SAVPF " + formats +
           "\r\n"
           "c=IN IP4 127.0.0.1\r\n"
           "a=mid:0\r\n"
           "a=ice-ufrag:Qw3r\r\n"
           "a=ice-pwd:eR9c4o2bX1kP7tY6uJ5nM8aZ\r\n"
           "a=setup:actpass\r\n"
           "a=rtcp-mux\r\n"
           "a=sendrecv\r\n" +
           attributes + "a=candidate:1 1 UDP 2130706431 127.0.0.1 40000 typ host\r\n";
}

} // namespace

QList<HostileOffer> hostileOffers() {
    return {
        {"g722", offer(audio("9", "9", "a=rtpmap:9 G722/8000\r\n"))},
        {"telephone-event",
         offer(audio("9", "101", "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"))},
        {"pt99999", offer(audio("9", "99999", "a=rtpmap:99999 opus/48000/2\r\n"))},
        {"video", offer("m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 127.0.0.1\r\na=mid:0\r\n"
                        "a=ice-ufrag:Qw3r\r\na=ice-pwd:eR9c4o2bX1kP7tY6uJ5nM8aZ\r\n"
                        "a=setup:actpass\r\na=rtcp-mux\r\na=sendrecv\r\na=rtpmap:96 VP8/90000\r\n")},
        {"no-media", offer({})},
        {"port0", offer(audio("0", "111", "a=rtpmap:111 opus/48000/2\r\n"))},
    };
}

QByteArray paddedOffer(int size) {
    QByteArray sdp = offer(audio("9", "111", "a=rtpmap:111 opus/48000/2\r\n"));
    // One pad line is 8 + 1000 + 2 = 1010 bytes, so a padded result overshoots `size` by at most
    // 1009 bytes. A `size` no larger than the plain offer adds no padding.
    const QByteArray pad = "a=x-pad:" + QByteArray(1000, 'x') + "\r\n";
    while (sdp.size() < size)
        sdp += pad;
    return sdp;
}

QByteArray withFlippedFingerprints(const QByteArray& sdp) {
    QByteArrayList lines = sdp.split('\n');
    for (QByteArray& line : lines) {
        if (!line.startsWith("a=fingerprint:"))
            continue;
        const qsizetype digest = line.indexOf(' ') + 1;
        for (qsizetype i = digest; i + 1 < line.size(); i += 3) {
            const QByteArray pair = line.mid(i, 2);
            bool ok = false;
            const int value = pair.toInt(&ok, 16);
            if (ok)
                line.replace(i, 2, QByteArray::number(0xff ^ value, 16).rightJustified(2, '0').toUpper());
        }
    }
    return lines.join('\n');
}

} // namespace merovox::testing
