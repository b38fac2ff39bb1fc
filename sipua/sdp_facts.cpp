/*
 * Reads the audio direction and the presence of video from SDP text, and works out the direction
 * to put into an answer or an offer. The functions keep no state and scan the text line by line
 * without a full SDP parser. Directions are seen from the side that wrote the SDP, so answering
 * means swapping sending and receiving.
 */
#include "sdp_facts.h"

#include <QList>

namespace sipua {

namespace {

// Matches whole lines exactly, so the caller has to strip the line ending first.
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

MediaDirection audioDirection(QByteArrayView sdp) {
    // Session-level attribute first, overridden by the audio m-line's own.
    MediaDirection session = MediaDirection::SendRecv;
    // Stays empty unless the audio section has its own attribute, so an explicit sendrecv there
    // still overrides a session-level sendonly.
    std::optional<MediaDirection> audio;
    enum { Session, Audio, Other } section = Session;
    for (QByteArrayView line : QByteArray::fromRawData(sdp.data(), sdp.size()).split('\n')) {
        line = line.trimmed();
        if (line.startsWith("m=")) {
            // The next media line ends the first audio section, and later audio sections are not
            // read.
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
    const bool remoteSends = offered == MediaDirection::SendRecv || offered == MediaDirection::SendOnly;
    const bool remoteReceives = offered == MediaDirection::SendRecv || offered == MediaDirection::RecvOnly;
    // Holding stops our sending but not our receiving: an offered SendRecv is answered RecvOnly,
    // and an offered RecvOnly becomes Inactive.
    const bool weSend = remoteReceives && !localHold;
    const bool weReceive = remoteSends;
    if (weSend && weReceive)
        return MediaDirection::SendRecv;
    if (weSend)
        return MediaDirection::SendOnly;
    if (weReceive)
        return MediaDirection::RecvOnly;
    return MediaDirection::Inactive;
}

// Local hold drops receiving from the offer and remote hold drops sending, so both together leave
// Inactive.
MediaDirection offerDirection(bool localHold, bool remoteHold) {
    if (localHold)
        return remoteHold ? MediaDirection::Inactive : MediaDirection::SendOnly;
    return remoteHold ? MediaDirection::RecvOnly : MediaDirection::SendRecv;
}

} // namespace sipua
