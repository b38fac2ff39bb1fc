/*
 * Finds the ICE user fragment in an SDP text and derives the media direction to offer or answer
 * from the hold flags.
 */
#include "sdpfacts.h"

#include <QList>

namespace merovox::sipua {

QByteArray iceUfrag(QByteArrayView sdp) {
    constexpr QByteArrayView kAttribute = "a=ice-ufrag:";
    // The wrapper borrows the caller's bytes without copying them; trimming each line also removes
    // the CR of a CRLF ending.
    for (QByteArrayView line : QByteArray::fromRawData(sdp.data(), sdp.size()).split('\n')) {
        line = line.trimmed();
        if (line.startsWith(kAttribute))
            return line.sliced(kAttribute.size()).trimmed().toByteArray();
    }
    return {};
}

MediaDirection answerDirection(MediaDirection offered, bool localHold) {
    // Holding, we take what the other side sends and send nothing ourselves.
    return merovox::telephony::answerDirection(offered, localHold ? MediaDirection::RecvOnly
                                                                  : MediaDirection::SendRecv);
}

MediaDirection offerDirection(bool localHold, bool remoteHold) {
    // Each hold stops one way of the media, so both together leave Inactive.
    if (localHold)
        return remoteHold ? MediaDirection::Inactive : MediaDirection::SendOnly;
    return remoteHold ? MediaDirection::RecvOnly : MediaDirection::SendRecv;
}

} // namespace merovox::sipua
