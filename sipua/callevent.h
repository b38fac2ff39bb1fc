#pragma once

#include "media.h"

#include <QMetaType>
#include <QString>

namespace merovox::sipua {

// Why a call failed or ended.
enum class CallCause {
    None,
    Canceled,
    Rejected,
    NoAnswer,
    Busy,
    NotFound,
    Unavailable,
    RequestTimeout,
    IncompatibleSdp,
    AuthenticationError,
    Redirected,
    AddressIncomplete,
    ConnectionError,
    WebRtcError,
    SipFailureCode,
    Bye,
    Terminated,
    NoAck,
    SessionExpired,
    SessionRefreshFailed,
    Transferred,
};

// The cause as the program shows and stores it: "Canceled", "No Answer", "WebRTC Error", ...; empty for None.
QString causeText(CallCause cause);
// "local" or "remote".
QString originatorText(Originator originator);

// The failure cause for a final status of an INVITE (one cause per status).
CallCause causeForStatus(int statusCode);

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
        // An INVITE with Replaces took the call over: the far party is now the one it came from.
        Replaced,
        // The network path changed under an established call: it is being restored (a re-INVITE on the new
        // connection, with an ICE restart when the media path changed), and then is again.
        Reconnecting,
        Reconnected,
    };
    Kind kind = None;
    Originator originator = Originator::Local;
    MediaStreamPtr stream;             // Stream events
    CallCause cause = CallCause::None; // Failed and Ended
    int statusCode = 0;                // the SIP status behind a Failed event, when there is one
    QString failureDetail;             // Failed and Ended by the call's media: what failed, in words
    QString referTarget;               // Refer events: the Refer-To URI

    QString causeText() const { return sipua::causeText(cause); }
    QString originatorText() const { return sipua::originatorText(originator); }
};

} // namespace merovox::sipua

Q_DECLARE_METATYPE(merovox::sipua::CallCause)
Q_DECLARE_METATYPE(merovox::sipua::Originator)
