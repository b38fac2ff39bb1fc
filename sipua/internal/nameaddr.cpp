/*
 * Reads and writes an address with an optional display name, a URI and header parameters. One scan
 * cuts the text into slices and rejects bad framing; parse() then converts the slices, while
 * isWellFormed() only checks them, so both apply the same framing rules.
 */
#include "nameaddr.h"

#include "headerscan.h"
#include "headertext.h"

namespace merovox::sipua {

namespace {

// The pieces of a name-addr or addr-spec as slices of its text; every rule that rejects one lives here.
struct NameAddrParts {
    QByteArrayView displayName; // as written, quotes included
    QByteArrayView uri;
    QByteArrayView paramText; // after the ';' that opens the header parameters, null when there is none
};

std::optional<NameAddrParts> scanNameAddr(QByteArrayView value) {
    value = value.trimmed();
    NameAddrParts parts;
    // Skips quoted text, so the '<' in "a<b" <sip:x@y> does not open the URI.
    const qsizetype open = indexOutsideQuotes(value, '<');
    QByteArrayView paramText;
    if (open >= 0) {
        const qsizetype close = value.indexOf('>', open);
        if (close < 0)
            return std::nullopt;
        parts.displayName = value.first(open).trimmed();
        // A lone '"' both starts and ends with a quote, hence the size check.
        if (parts.displayName.startsWith('"') &&
            (parts.displayName.size() < 2 || !parts.displayName.endsWith('"')))
            return std::nullopt;
        parts.uri = value.sliced(open + 1, close - open - 1);
        paramText = value.sliced(close + 1).trimmed();
        if (!paramText.isEmpty() && !paramText.startsWith(';'))
            return std::nullopt;
    } else {
        // Without angle brackets every parameter belongs to the header: sip:a@b;tag=1 gives the
        // URI sip:a@b and the parameter text tag=1.
        const qsizetype semicolon = value.indexOf(';');
        parts.uri = semicolon < 0 ? value : value.first(semicolon);
        if (semicolon >= 0)
            paramText = value.sliced(semicolon);
    }
    if (!paramText.isEmpty())
        parts.paramText = paramText.sliced(1);
    return parts;
}

} // namespace

std::optional<NameAddr> NameAddr::parse(QByteArrayView value) {
    const auto parts = scanNameAddr(value);
    if (!parts)
        return std::nullopt;
    auto uri = SipUri::parse(parts->uri);
    if (!uri)
        return std::nullopt;
    NameAddr result;
    if (!parts->displayName.isEmpty())
        result.displayName = QString::fromUtf8(unquote(parts->displayName));
    result.uri = std::move(*uri);
    if (!parts->paramText.isNull())
        result.params = HeaderParams::parse(parts->paramText);
    return result;
}

bool NameAddr::isWellFormed(QByteArrayView value) {
    const auto parts = scanNameAddr(value);
    return parts && SipUri::isWellFormed(parts->uri);
}

QByteArray NameAddr::serialize() const {
    QByteArray out;
    if (!displayName.isEmpty())
        out += quote(displayName.toUtf8()) + ' ';
    // The brackets are written even without a display name, so that the URI's own parameters are
    // not read back as header parameters.
    out += '<' + uri.serialize() + '>';
    out += params.serialize();
    return out;
}

} // namespace merovox::sipua
