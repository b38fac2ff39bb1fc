#pragma once

#include <QByteArray>
#include <QList>

namespace merovox::testing {

// Offers an attacker behind the PBX could send that no WebRTC audio engine of ours can serve, each with a
// short name ("g722", "telephone-event", "pt99999", "video", "no-media", "port0").
struct HostileOffer {
    QByteArray name;
    QByteArray sdp;
};

QList<HostileOffer> hostileOffers();

// The description with every byte of its a=fingerprint digests inverted, as a relay that puts its own DTLS
// certificate between the two ends would leave it.
QByteArray withFlippedFingerprints(const QByteArray& sdp);

// An Opus offer the engine could serve, padded with attribute lines to at least `size` bytes.
QByteArray paddedOffer(int size);

} // namespace merovox::testing
