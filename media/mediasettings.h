#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace merovox::media {

struct MediaSettings {
    // The one ICE server: "stun:host:port" (or "stun://host:port"); empty for none.
    QString stunServer;
    // Host addresses ICE gathers on; empty means every interface.
    QStringList localAddresses;
    // Receive jitter buffer depth: one 20 ms packet of network jitter. Packets later than that are concealed
    // by Opus (packet-loss concealment); every millisecond here is one of mouth-to-ear delay.
    int jitterBufferMs = 20;
    bool echoCancellation = true;
    // The SDP goes out this long after the first candidate if gathering has not completed by then ...
    int candidateWaitMs = 500;
    // ... and after this long in any case (a host without usable interfaces gathers nothing).
    int gatheringTimeoutMs = 3000;
};

} // namespace merovox::media
