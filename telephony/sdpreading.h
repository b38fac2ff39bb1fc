#pragma once

#include "mediadirection.h"

#include <QByteArrayView>

namespace merovox::telephony {

// What both the agent and the media engine read from a session description (RFC 8866), written once.

// The direction of the first audio stream: its own direction attributes, else the session's, else sendrecv.
// A level may state one direction only; one that states several (a broken peer) is taken to allow only what
// all of them allow, so "sendonly" and "recvonly" together are inactive.
MediaDirection audioDirection(QByteArrayView sdp);
// Whether any media description is of the media type "video" (the type is the m-line's whole first word).
bool hasVideo(QByteArrayView sdp);

} // namespace merovox::telephony
