/*
 * Parses and writes SIP URIs. scanUri() cuts the text into slices without copying and makes every
 * decision to refuse it; parse() then copies the slices into a SipUri, while isWellFormed() only
 * asks whether the scan succeeded. Parameters and headers are split by parsePairs(), which refuses
 * nothing, so their content cannot make a URI invalid. serialize() puts the stored fields together
 * again, without escaping or checking them.
 */
#include "uri.h"

#include "headertext.h"

namespace merovox::sipua {

namespace {

// Calls `add(name, value)` for each "name=value" or "name" item between separators.
template <typename Add> void parsePairs(QByteArrayView text, char separator, bool lowerNames, Add add) {
    qsizetype start = 0;
    // "<=" lets empty text pass through once and add nothing; after the last item, start is size +
    // 1 and the loop ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(separator, start);
        if (end < 0)
            end = text.size();
        const QByteArrayView item = text.sliced(start, end - start).trimmed();
        if (!item.isEmpty()) {
            const qsizetype eq = item.indexOf('=');
            QByteArray name = (eq < 0 ? item : item.first(eq)).trimmed().toByteArray();
            if (lowerNames)
                name = name.toLower();
            QByteArray value = eq < 0 ? QByteArray() : item.sliced(eq + 1).trimmed().toByteArray();
            // Keeps "lr" and "lr=" apart: the first has a null value, the second an empty one that
            // is not null.
            if (eq >= 0 && value.isNull())
                value = QByteArray("");
            add(std::move(name), std::move(value));
        }
        start = end + 1;
    }
}

bool isValidHost(QByteArrayView host) {
    if (host.isEmpty())
        return false;
    // For a bracketed address only the brackets and something between them are asked for, so "[]"
    // is refused.
    if (host.front() == '[')
        return host.back() == ']' && host.size() > 2;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// The pieces of a URI as slices of its text. Every rule that rejects a URI lives here, so checking a URI and
// building one agree.
struct UriParts {
    bool secure = false;
    QByteArrayView user;
    QByteArrayView password; // null when the URI has none
    QByteArrayView host;
    int port = 0;
    QByteArrayView paramText;  // after the first ';' of the host part, null when there is none
    QByteArrayView headerText; // after '?', null when there is none
};

std::optional<UriParts> scanUri(QByteArrayView text) {
    text = text.trimmed();
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    UriParts parts;
    const QByteArrayView scheme = text.first(colon);
    if (scheme.compare("sips", Qt::CaseInsensitive) == 0)
        parts.secure = true;
    else if (scheme.compare("sip", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QByteArrayView rest = text.sliced(colon + 1);

    // The headers are cut off first, so that an "@" or ";" in a header value is not taken for a
    // part of the address.
    const qsizetype question = rest.indexOf('?');
    if (question >= 0) {
        parts.headerText = rest.sliced(question + 1);
        rest = rest.first(question);
    }
    const qsizetype at = rest.lastIndexOf('@');
    if (at >= 0) {
        const QByteArrayView userInfo = rest.first(at);
        const qsizetype passwordColon = userInfo.indexOf(':');
        parts.user = passwordColon < 0 ? userInfo : userInfo.first(passwordColon);
        if (passwordColon >= 0)
            parts.password = userInfo.sliced(passwordColon + 1);
        // "sip:@example.org" is refused, but a URI without any "@" passes with an empty user.
        if (parts.user.isEmpty())
            return std::nullopt;
        rest = rest.sliced(at + 1);
    }
    const qsizetype semicolon = rest.indexOf(';');
    QByteArrayView hostPort = semicolon < 0 ? rest : rest.first(semicolon);
    if (semicolon >= 0)
        parts.paramText = rest.sliced(semicolon + 1);

    qsizetype portColon = -1;
    if (hostPort.startsWith('[')) {
        const qsizetype close = hostPort.indexOf(']');
        if (close < 0)
            return std::nullopt;
        // After the bracket comes either nothing or a port. In "[::1]:5060" the bracket closes at
        // 4 and the port colon is at 5; a plain search would stop at the colon at 1.
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':')
                return std::nullopt;
            portColon = close + 1;
        }
    } else {
        portColon = hostPort.indexOf(':');
    }
    if (portColon >= 0) {
        const auto port = parseNumber(hostPort.sliced(portColon + 1));
        if (!port || *port > 65535)
            return std::nullopt;
        parts.port = *port;
        hostPort = hostPort.first(portColon);
    }
    if (!isValidHost(hostPort))
        return std::nullopt;
    parts.host = hostPort;
    return parts;
}

} // namespace

std::optional<SipUri> SipUri::parse(QByteArrayView text) {
    const auto parts = scanUri(text);
    if (!parts)
        return std::nullopt;
    SipUri uri;
    // The scheme is stored in lower case however it was written, so "SIP:" and "sip:" give equal
    // fields.
    uri.scheme = parts->secure ? QByteArrayLiteral("sips") : QByteArrayLiteral("sip");
    uri.user = parts->user.toByteArray();
    if (!parts->password.isNull())
        uri.password = parts->password.toByteArray();
    uri.host = parts->host.toByteArray();
    uri.port = parts->port;
    // Parameter names are lowered for lookup, header names below keep their case.
    if (!parts->paramText.isNull())
        parsePairs(parts->paramText, ';', true, [&](QByteArray name, QByteArray value) {
            uri.params.append(std::move(name), std::move(value));
        });
    if (!parts->headerText.isNull())
        parsePairs(parts->headerText, '&', false, [&](QByteArray name, QByteArray value) {
            uri.headers.append({std::move(name), std::move(value)});
        });
    return uri;
}

bool SipUri::isWellFormed(QByteArrayView text) {
    return scanUri(text).has_value();
}

QByteArray SipUri::serialize() const {
    QByteArray out = scheme;
    out += ':';
    if (!user.isEmpty()) {
        out += user;
        if (!password.isEmpty())
            out += ':' + password;
        out += '@';
    }
    out += hostPort();
    out += params.serialize();
    for (qsizetype i = 0; i < headers.size(); ++i) {
        out += (i == 0 ? '?' : '&');
        // The "=" is written even for a header that came without one, so "?a&b=2" becomes
        // "?a=&b=2".
        out += headers[i].first + '=' + headers[i].second;
    }
    return out;
}

QByteArray SipUri::hostPort() const {
    return port > 0 ? host + ':' + QByteArray::number(port) : host;
}

} // namespace merovox::sipua
