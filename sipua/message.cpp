/*
 * Holds a SIP message as a start line, an ordered list of header fields and a body, and turns it
 * back into wire bytes. Readers such as cseq() and toTag() parse the stored header text on each
 * call, so a changed header shows at once and nothing needs refreshing. Lookups ignore letter case
 * but expect the full header name, since short forms are not translated here. makeResponse() and
 * makeInviteCompanion() build new messages by copying fields out of an existing one.
 */
#include "message.h"

#include "internal/headertext.h"
#include "internal/nameaddr.h"
#include "internal/via.h"

namespace merovox::sipua {

namespace {

bool sameName(const QByteArray& a, QByteArrayView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Headers whose values never hold a comma-separated list (a comma may be part of the value).
bool isSingleValued(QByteArrayView name) {
    // Splitting a challenge like Digest realm="a", nonce="b" at its comma would leave a second
    // element that looks like a header value of its own.
    for (QByteArrayView single :
         {"WWW-Authenticate", "Proxy-Authenticate", "Authorization", "Proxy-Authorization", "Date",
          "Retry-After", "User-Agent", "Server", "Subject", "Reason"})
        if (single.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

SipMessage SipMessage::request(const QByteArray& method, const QByteArray& requestUri) {
    SipMessage message;
    // The status code stays 0, which is what isRequest() tests.
    message.m_method = method;
    message.m_requestUri = requestUri;
    return message;
}

SipMessage SipMessage::response(int statusCode, const QByteArray& reasonPhrase) {
    SipMessage message;
    message.m_statusCode = statusCode;
    // An empty phrase falls back on the table, so 486 alone gives "Busy Here".
    message.m_reasonPhrase = reasonPhrase.isEmpty() ? reasonPhraseFor(statusCode) : reasonPhrase;
    return message;
}

bool SipMessage::hasHeader(QByteArrayView name) const {
    for (const HeaderField& field : m_headers)
        if (sameName(field.name, name))
            return true;
    return false;
}

QByteArray SipMessage::header(QByteArrayView name) const {
    // The value comes back unsplit: "Via: a, b" gives "a, b", which headerValues() would separate.
    for (const HeaderField& field : m_headers)
        if (sameName(field.name, name))
            return field.value;
    // A null array; the parser uses this to see that no Content-Length was sent.
    return {};
}

QList<QByteArray> SipMessage::headerValues(QByteArrayView name) const {
    QList<QByteArray> values;
    const bool single = isSingleValued(name);
    for (const HeaderField& field : m_headers) {
        if (!sameName(field.name, name))
            continue;
        if (single)
            values.append(field.value);
        else
            values.append(splitHeaderList(field.value));
    }
    return values;
}

void SipMessage::addHeader(const QByteArray& name, const QByteArray& value) {
    m_headers.append({name, value});
}

void SipMessage::prependHeader(const QByteArray& name, const QByteArray& value) {
    m_headers.prepend({name, value});
}

void SipMessage::setHeader(const QByteArray& name, const QByteArray& value) {
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        if (sameName(m_headers[i].name, name)) {
            m_headers[i].value = value;
            // Later duplicates go from the back, so a removal never shifts an index still to be
            // visited. The first field keeps its place in the order.
            for (qsizetype j = m_headers.size() - 1; j > i; --j)
                if (sameName(m_headers[j].name, name))
                    m_headers.removeAt(j);
            return;
        }
    }
    m_headers.append({name, value});
}

void SipMessage::removeHeader(QByteArrayView name) {
    m_headers.removeIf([&](const HeaderField& field) { return sameName(field.name, name); });
}

void SipMessage::setBody(const QByteArray& body, const QByteArray& contentType) {
    m_body = body;
    // A given type replaces the old one, an empty body without a type drops the header, and a
    // non-empty body without a type leaves the present Content-Type as it is.
    if (!contentType.isEmpty())
        setHeader("Content-Type", contentType);
    else if (body.isEmpty())
        removeHeader("Content-Type");
}

quint32 SipMessage::cseq() const {
    const QByteArray value = header("CSeq");
    // In "314159 INVITE" the space is at 6, so the first six characters are converted. A missing
    // header or a bad number gives 0.
    return value.left(value.indexOf(' ')).toUInt();
}

QByteArray SipMessage::cseqMethod() const {
    const QByteArray value = header("CSeq");
    // For "314159 INVITE" this takes the text from position 7; trimming allows for extra spaces.
    return value.mid(value.indexOf(' ') + 1).trimmed();
}

QByteArray SipMessage::fromTag() const {
    const auto from = NameAddr::parse(header("From"));
    // A From that does not parse gives the same empty result as one without a tag.
    return from ? from->tag() : QByteArray();
}

QByteArray SipMessage::toTag() const {
    const auto to = NameAddr::parse(header("To"));
    return to ? to->tag() : QByteArray();
}

QByteArray SipMessage::topViaBranch() const {
    // Lists are split here, so the topmost Via is found whether the hops came as separate fields
    // or joined by commas in one.
    const QList<QByteArray> vias = headerValues("Via");
    if (vias.isEmpty())
        return {};
    const auto via = Via::parse(vias.first());
    return via ? via->branch() : QByteArray();
}

QByteArray SipMessage::serialize() const {
    QByteArray out;
    // 512 is an allowance for the start line and headers; longer text just makes the array grow.
    out.reserve(512 + m_body.size());
    if (isRequest())
        out += m_method + ' ' + m_requestUri + " SIP/2.0\r\n";
    else
        out += "SIP/2.0 " + QByteArray::number(m_statusCode) + ' ' + m_reasonPhrase + "\r\n";
    for (const HeaderField& field : m_headers) {
        // A stored Content-Length may no longer fit after setBody(), so it is skipped and the
        // length is counted afresh below.
        if (sameName(field.name, "Content-Length"))
            continue;
        out += field.name + ": " + field.value + "\r\n";
    }
    // size() counts bytes, as the header demands. This field comes last because its double CRLF
    // also closes the header block.
    out += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n";
    out += m_body;
    return out;
}

QByteArray reasonPhraseFor(int statusCode) {
    switch (statusCode) {
    case 100:
        return "Trying";
    case 180:
        return "Ringing";
    case 181:
        return "Call Is Being Forwarded";
    case 182:
        return "Queued";
    case 183:
        return "Session Progress";
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 415:
        return "Unsupported Media Type";
    case 420:
        return "Bad Extension";
    case 422:
        return "Session Interval Too Small";
    case 423:
        return "Interval Too Brief";
    case 480:
        return "Temporarily Unavailable";
    case 481:
        return "Call/Transaction Does Not Exist";
    case 486:
        return "Busy Here";
    case 487:
        return "Request Terminated";
    case 488:
        return "Not Acceptable Here";
    case 489:
        return "Bad Event";
    case 491:
        return "Request Pending";
    case 500:
        return "Server Internal Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 603:
        return "Decline";
    // A response built with an unlisted code and no phrase, such as 499, starts with "SIP/2.0 499
    // Unknown".
    default:
        return "Unknown";
    }
}

SipMessage makeResponse(const SipMessage& request, int statusCode, const QByteArray& toTag,
                        const QByteArray& reasonPhrase) {
    SipMessage response = SipMessage::response(statusCode, reasonPhrase);
    // Walking the fields in order keeps several Via fields in sequence, which the response needs
    // to travel back hop by hop.
    for (const HeaderField& field : request.headers()) {
        if (sameName(field.name, "Via") || sameName(field.name, "From") || sameName(field.name, "Call-ID") ||
            sameName(field.name, "CSeq"))
            response.addHeader(field.name, field.value);
        else if (sameName(field.name, "To")) {
            QByteArray to = field.value;
            // A request inside a dialog already has a To tag and must keep it. Otherwise
            // "<sip:a@b>" with toTag "x1" and status 180 becomes "<sip:a@b>;tag=x1".
            if (statusCode > 100 && !toTag.isEmpty() && request.toTag().isEmpty())
                to += ";tag=" + toTag;
            response.addHeader(field.name, to);
        } else if (statusCode > 100 && statusCode < 300 && sameName(field.name, "Record-Route")) {
            // Copied for 101 to 299, so that the caller can learn the route set of a dialog these
            // answers may create.
            response.addHeader(field.name, field.value);
        }
    }
    return response;
}

SipMessage makeInviteCompanion(const SipMessage& invite, const QByteArray& method, const QByteArray& to) {
    SipMessage request = SipMessage::request(method, invite.requestUri());
    // The top Via carries the INVITE's branch, by which the next hop matches this request to the
    // INVITE. Without a Via the value is empty.
    request.addHeader("Via", invite.headerValues("Via").value(0));
    request.addHeader("Max-Forwards", "70");
    request.addHeader("From", invite.header("From"));
    request.addHeader("To", to);
    request.addHeader("Call-ID", invite.callId());
    // "7 INVITE" becomes "7 ACK" or "7 CANCEL"; the number must stay that of the INVITE.
    request.addHeader("CSeq", QByteArray::number(invite.cseq()) + ' ' + method);
    // A comma-separated Route comes out as one field per element, in the same order.
    for (const QByteArray& route : invite.headerValues("Route"))
        request.addHeader("Route", route);
    return request;
}

} // namespace merovox::sipua
