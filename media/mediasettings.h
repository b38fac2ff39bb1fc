#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace merovox::media {

struct MediaSettings {
    // The one ICE server: "stun:host:port" (or "stun://host:port"); empty for none.
    QString stunServer;
    // Host addresses ICE gathers on; empty means every interface.
    QStringList localAddresses;
    // The smallest receive jitter buffer depth: half a 20 ms packet of network jitter. A call starts a step
    // deeper while it is set up, and the depth grows when packets come later than it allows (those are
    // concealed by Opus until it does). Every millisecond here is one of mouth-to-ear delay.
    int jitterBufferMs = 10;
    bool echoCancellation = true;
    // The SDP goes out this long after the first candidate if gathering has not completed by then ...
    int candidateWaitMs = 500;
    // ... and after this long in any case (a host without usable interfaces gathers nothing).
    int gatheringTimeoutMs = 3000;
};

} // namespace merovox::media
