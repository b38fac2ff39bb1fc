#pragma once

#include "media.h"

#include <QString>

namespace sipua {

// An event of one call, in the kinds and order the program knows them.
struct CallEvent {
    enum Kind {
        None,
        Stream,
        Unmuted,
        Muted,
        Connecting,
        Progress,
        Failed,
        Ended,
        Accepted,
        Confirmed,
        Refer,
        Hold,
        Unhold,
        CallInitiation,
    };
    Kind kind = None;
    QString originator;    // "local" or "remote"
    MediaStreamPtr stream; // Stream events
    QString cause;         // Failed and Ended: "Canceled", "Rejected", "No Answer", "Busy", "Bye", ...
    int statusCode = 0;    // the SIP status behind a Failed event, when there is one
    QString referTarget;   // Refer events: the Refer-To URI
};

// The failure cause for a final status of an INVITE (one text per cause).
QString causeForStatus(int statusCode);

} // namespace sipua
