#pragma once

#include <sipua/media.h>

#include <QByteArrayView>
#include <telephony/sdpreading.h>

namespace merovox::sipua {

// The little the agent reads from SDP itself beyond telephony/sdpreading.h.
// The first ICE user fragment the description states (session or media level); empty without one. A new one
// from the same side is an ICE restart (RFC 8445 section 9).
QByteArray iceUfrag(QByteArrayView sdp);
// The direction we answer with, given the direction the remote side offers and whether we hold the call.
MediaDirection answerDirection(MediaDirection offered, bool localHold);
// The direction we offer, given whether we hold and whether the remote side holds.
MediaDirection offerDirection(bool localHold, bool remoteHold);

} // namespace merovox::sipua
