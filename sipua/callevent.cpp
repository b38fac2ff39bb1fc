/*
 * Turns SIP statuses into causes, and causes and originators into text, by stateless lookups. The
 * call code compares and passes on the enum values; the text is made only when a CallEvent or
 * another caller asks for it. A received 486 thus becomes CallCause::Busy and then "Busy".
 */
#include "callevent.h"

namespace merovox::sipua {

// The switch has no default, so compilers that check enum switches can warn when a new cause lacks
// its text.
QString causeText(CallCause cause) {
    switch (cause) {
    case CallCause::None:
        return {};
    case CallCause::Canceled:
        return QStringLiteral("Canceled");
    case CallCause::Rejected:
        return QStringLiteral("Rejected");
    case CallCause::NoAnswer:
        return QStringLiteral("No Answer");
    case CallCause::Busy:
        return QStringLiteral("Busy");
    case CallCause::NotFound:
        return QStringLiteral("Not Found");
    case CallCause::Unavailable:
        return QStringLiteral("Unavailable");
    case CallCause::RequestTimeout:
        return QStringLiteral("Request Timeout");
    case CallCause::IncompatibleSdp:
        return QStringLiteral("Incompatible SDP");
    case CallCause::AuthenticationError:
        return QStringLiteral("Authentication Error");
    case CallCause::Redirected:
        return QStringLiteral("Redirected");
    case CallCause::AddressIncomplete:
        return QStringLiteral("Address Incomplete");
    case CallCause::ConnectionError:
        return QStringLiteral("Connection Error");
    case CallCause::WebRtcError:
        return QStringLiteral("WebRTC Error");
    case CallCause::SipFailureCode:
        return QStringLiteral("SIP Failure Code");
    case CallCause::Bye:
        return QStringLiteral("Bye");
    case CallCause::Terminated:
        return QStringLiteral("Terminated");
    case CallCause::NoAck:
        return QStringLiteral("No ACK");
    case CallCause::SessionExpired:
        return QStringLiteral("Session Expired");
    case CallCause::SessionRefreshFailed:
        return QStringLiteral("Session Refresh Failed");
    case CallCause::Transferred:
        return QStringLiteral("Transferred");
    }
    // Reached only by a value that matches none of the enumerators.
    return {};
}

QString originatorText(Originator originator) {
    return originator == Originator::Local ? QStringLiteral("local") : QStringLiteral("remote");
}

// Not every cause comes from a status: a 408 received gives RequestTimeout, while our own ringing
// limit sets NoAnswer directly.
CallCause causeForStatus(int statusCode) {
    // Covers 300 to 399 before the single codes are looked at.
    if (statusCode >= 300 && statusCode < 400)
        return CallCause::Redirected;
    switch (statusCode) {
    case 401:
    case 407:
        return CallCause::AuthenticationError;
    case 403:
    case 603:
        return CallCause::Rejected;
    case 404:
    case 604:
        return CallCause::NotFound;
    case 408:
        return CallCause::RequestTimeout;
    case 410:
    case 430:
    case 480:
        return CallCause::Unavailable;
    case 484:
        return CallCause::AddressIncomplete;
    case 486:
    case 600:
        return CallCause::Busy;
    case 487:
        return CallCause::Canceled;
    case 488:
    case 606:
        return CallCause::IncompatibleSdp;
    case 503:
        return CallCause::ConnectionError;
    // Statuses without a case land here, such as 500, or the 481 that onReinviteResponse passes
    // in.
    default:
        return CallCause::SipFailureCode;
    }
}

} // namespace merovox::sipua
