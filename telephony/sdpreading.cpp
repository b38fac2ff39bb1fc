#include "sdpreading.h"

#include <QByteArray>
#include <optional>

namespace merovox::telephony {

namespace {

std::optional<MediaDirection> directionAttribute(QByteArrayView line) {
    if (line == "a=sendrecv")
        return MediaDirection::SendRecv;
    if (line == "a=sendonly")
        return MediaDirection::SendOnly;
    if (line == "a=recvonly")
        return MediaDirection::RecvOnly;
    if (line == "a=inactive")
        return MediaDirection::Inactive;
    return std::nullopt;
}

// The media type of an m-line ("m=<media> <port> <proto> <fmt> ...").
QByteArrayView mediaType(QByteArrayView mLine) {
    const QByteArrayView rest = mLine.sliced(2);
    const qsizetype space = rest.indexOf(' ');
    return space < 0 ? rest : rest.first(space);
}

// The direction attributes of one level, as stated so far.
struct StatedDirection {
    std::optional<MediaDirection> direction;

    void add(MediaDirection stated) {
        direction = direction ? directionOf(sends(*direction) && sends(stated),
                                            receives(*direction) && receives(stated))
                              : stated;
    }
};

template <typename Visit>
void forEachLine(QByteArrayView sdp, Visit visit) {
    while (!sdp.isEmpty()) {
        const qsizetype end = sdp.indexOf('\n');
        const QByteArrayView line = end < 0 ? sdp : sdp.first(end);
        if (!visit(line.trimmed()))
            return;
        sdp = end < 0 ? QByteArrayView() : sdp.sliced(end + 1);
    }
}

} // namespace

MediaDirection audioDirection(QByteArrayView sdp) {
    StatedDirection session;
    StatedDirection audio;
    enum { Session, Audio, Other } section = Session;
    forEachLine(sdp, [&](QByteArrayView line) {
        if (line.startsWith("m=")) {
            if (section == Audio)
                return false;
            section = mediaType(line) == "audio" ? Audio : Other;
            return true;
        }
        if (const auto direction = directionAttribute(line)) {
            if (section == Session)
                session.add(*direction);
            else if (section == Audio)
                audio.add(*direction);
        }
        return true;
    });
    return audio.direction.value_or(session.direction.value_or(MediaDirection::SendRecv));
}

bool hasVideo(QByteArrayView sdp) {
    bool found = false;
    forEachLine(sdp, [&](QByteArrayView line) {
        found = line.startsWith("m=") && mediaType(line) == "video";
        return !found;
    });
    return found;
}

} // namespace merovox::telephony
