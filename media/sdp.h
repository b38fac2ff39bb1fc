#pragma once

// Reading and completing SDP text around webrtcbin's own offers and answers.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>
#include <telephony/mediadirection.h>

namespace merovox::media {
using telephony::MediaDirection;
}

namespace merovox::media::sdp {

// The audio codec an answer settled on (its first format) and the telephone-event format at the same clock
// rate.
struct NegotiatedCodec {
    QString encodingName; // upper case: OPUS, PCMU, PCMA
    int payloadType = 0;
    int clockRate = 0;
    std::optional<int> telephoneEventPayloadType;
};

struct LocalCandidate {
    int mlineIndex = 0;
    QString attribute; // "candidate:..." as the ICE agent reports it
};

bool isValid(const QString& sdp);
// Whether the first audio stream of an offer can be answered: a port other than 0 and a format (payload type
// 0 to 127) of Opus at 48 kHz, PCMU or PCMA at 8 kHz. No audio stream, no.
bool offersUsableAudio(const QString& offer);
std::optional<NegotiatedCodec> negotiatedCodec(const QString& answer);

// The same description with the audio m-line stating `direction`.
QString withDirection(const QString& sdp, MediaDirection direction);

// DTLS role of the audio m-line ("active", "passive", "actpass"); empty when absent.
QString setupRole(const QString& sdp);
QString withSetupRole(const QString& sdp, const QString& role);

// webrtcbin answers with one codec only: adds the telephone-event of `offer` at the answer codec's clock
// rate.
QString withTelephoneEvent(const QString& answer, const QString& offer);

// An offer made again within a session lists the formats the session agreed on, with the payload types and
// rtpmaps of the current descriptions (RFC 3264 section 8), instead of whatever webrtcbin builds afresh, so
// that a peer answering it (or a relay between) has no cause to change the stream. The agreed formats are
// those the current remote description lists that the current local one lists with the same encoding, in
// the remote order. Without an agreed codec the offer is returned as it is.
QString withAgreedFormats(const QString& offer, const QString& currentLocal, const QString& currentRemote);

// The description as a peer that never trickles sends it, once gathering is over: each m-line lists the
// candidates it does not carry yet (a renegotiation reuses the gathered ones), its c= and port state its
// default candidate (RFC 8839 section 5.1) instead of the placeholder 0.0.0.0 and 9 that an old-style hold
// reads as, and no trickle option is announced. An m-line without candidates keeps its placeholder.
QString completed(const QString& sdp, const QList<LocalCandidate>& candidates);

} // namespace merovox::media::sdp
