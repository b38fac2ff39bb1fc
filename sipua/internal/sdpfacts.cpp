#include "sdpfacts.h"

#include <QList>

namespace merovox::sipua {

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

} // namespace

QByteArray iceUfrag(QByteArrayView sdp) {
    constexpr QByteArrayView kAttribute = "a=ice-ufrag:";
    for (QByteArrayView line : QByteArray::fromRawData(sdp.data(), sdp.size()).split('\n')) {
        line = line.trimmed();
        if (line.startsWith(kAttribute))
            return line.sliced(kAttribute.size()).trimmed().toByteArray();
    }
    return {};
}

MediaDirection audioDirection(QByteArrayView sdp) {
    // Session-level attribute first, overridden by the audio m-line's own.
    MediaDirection session = MediaDirection::SendRecv;
    std::optional<MediaDirection> audio;
    enum { Session, Audio, Other } section = Session;
    for (QByteArrayView line : QByteArray::fromRawData(sdp.data(), sdp.size()).split('\n')) {
        line = line.trimmed();
        if (line.startsWith("m=")) {
            if (section == Audio)
                break;
            section = line.startsWith("m=audio") ? Audio : Other;
            continue;
        }
        const auto direction = directionAttribute(line);
        if (!direction)
            continue;
        if (section == Session)
            session = *direction;
        else if (section == Audio)
            audio = direction;
    }
    return audio.value_or(session);
}

bool hasVideo(QByteArrayView sdp) {
    for (QByteArrayView line : QByteArray::fromRawData(sdp.data(), sdp.size()).split('\n'))
        if (line.trimmed().startsWith("m=video"))
            return true;
    return false;
}

MediaDirection answerDirection(MediaDirection offered, bool localHold) {
    // Holding, we take what the other side sends and send nothing ourselves.
    return merovox::telephony::answerDirection(offered, localHold ? MediaDirection::RecvOnly
                                                                  : MediaDirection::SendRecv);
}

MediaDirection offerDirection(bool localHold, bool remoteHold) {
    if (localHold)
        return remoteHold ? MediaDirection::Inactive : MediaDirection::SendOnly;
    return remoteHold ? MediaDirection::RecvOnly : MediaDirection::SendRecv;
}

} // namespace merovox::sipua
