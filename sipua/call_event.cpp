/*
 * Maps the final status of a failed INVITE to a short text by a stateless lookup: the 3xx range
 * first, then single codes.
 */
#include "call_event.h"

namespace sipua {

QString causeForStatus(int statusCode) {
    // A range test, since 302 and 399 alike give "Redirected".
    if (statusCode >= 300 && statusCode < 400)
        return QStringLiteral("Redirected");
    switch (statusCode) {
    case 401:
    case 407:
        return QStringLiteral("Authentication Error");
    case 403:
    case 603:
        return QStringLiteral("Rejected");
    case 404:
    case 604:
        return QStringLiteral("Not Found");
    case 408:
        return QStringLiteral("Request Timeout");
    case 410:
    case 430:
    case 480:
        return QStringLiteral("Unavailable");
    case 484:
        return QStringLiteral("Address Incomplete");
    case 486:
    case 600:
        return QStringLiteral("Busy");
    case 487:
        return QStringLiteral("Canceled");
    case 488:
    case 606:
        return QStringLiteral("Incompatible SDP");
    case 503:
        return QStringLiteral("Connection Error");
    // A status without a case of its own, such as 500, gets this generic text.
    default:
        return QStringLiteral("SIP Failure Code");
    }
}

} // namespace sipua
