/*
 * Reads and writes structured SIP header values: comma lists, quoted strings, parameters,
 * addresses, Via and authentication values. Lists, parameters and authentication values are split
 * by forEachOutside(), which respects quotes and angle brackets. Addresses and Via elements are
 * first cut into views by scanNameAddr() and scanVia(), and both parse() and isWellFormed() build
 * on those, so they apply the same syntax rules. The views point into the caller's text; the
 * parsed objects hold copies.
 */
#include "header_values.h"

namespace sipua {

namespace {

// The index of the next `separator` outside quoted strings and angle brackets from `from` on, or -1.
qsizetype indexOutside(QByteArrayView text, char separator, qsizetype from) {
    bool inQuote = false;
    int angleDepth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuote) {
            // Skips the escaped character, so a \" does not end the quoted string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inQuote = false;
        } else if (c == '"') {
            inQuote = true;
        } else if (c == '<') {
            ++angleDepth;
        } else if (c == '>') {
            // A stray '>' must not push the depth below 0, or later separators would no longer be
            // seen as outside.
            angleDepth = angleDepth > 0 ? angleDepth - 1 : 0;
        } else if (c == separator && angleDepth == 0) {
            return i;
        }
    }
    // An unclosed quote or '<' hides every separator after it, so the rest counts as one piece.
    return -1;
}

// Calls `visit` with each piece between separators outside quoted strings and angle brackets until it
// returns false.
template <typename Visit> void forEachOutside(QByteArrayView text, char separator, Visit visit) {
    qsizetype start = 0;
    while (true) {
        const qsizetype end = indexOutside(text, separator, start);
        if (end < 0) {
            // The last piece is passed on even when empty: "a," yields "a" and then an empty
            // piece. Visitors have to skip empty pieces themselves.
            visit(text.sliced(qMin(start, text.size())));
            return;
        }
        if (!visit(text.sliced(start, end - start)))
            return;
        start = end + 1;
    }
}

// The index of `c` outside quoted strings, or -1.
qsizetype indexOutsideQuotes(QByteArrayView text, char c, qsizetype from = 0) {
    // Angle brackets are plain characters here, unlike in indexOutside(), because scanNameAddr()
    // uses this to find the '<' itself.
    bool inQuote = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (inQuote) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                inQuote = false;
        } else if (text[i] == '"') {
            inQuote = true;
        } else if (text[i] == c) {
            return i;
        }
    }
    return -1;
}

} // namespace

QList<QByteArray> splitHeaderList(QByteArrayView value) {
    QList<QByteArray> items;
    forEachOutside(value, ',', [&](QByteArrayView part) {
        part = part.trimmed();
        if (!part.isEmpty())
            items.append(part.toByteArray());
        return true;
    });
    return items;
}

// Stops at the first element that is not empty, so ", a, b" gives "a" without scanning the rest.
// The result is a view into `value` and must not outlive its data.
QByteArrayView firstHeaderListElement(QByteArrayView value) {
    QByteArrayView first;
    forEachOutside(value, ',', [&](QByteArrayView part) {
        first = part.trimmed();
        return first.isEmpty();
    });
    return first.isEmpty() ? QByteArrayView() : first;
}

QByteArray unquote(QByteArrayView value) {
    value = value.trimmed();
    // The size check matters for a lone quote, which is front and back at once. Text not quoted at
    // both ends is only trimmed.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value.toByteArray();
    QByteArray out;
    out.reserve(value.size() - 2);
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// The counterpart of unquote(): only quotes and backslashes need escaping, so a"b becomes "a\"b".
QByteArray quote(QByteArrayView text) {
    QByteArray out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Names are lower-cased, but values stay as written, quotes included, so serialize() can write
// them back unchanged. Repeated names are all kept: value() reads the first, set() changes the
// first and remove() drops them all.
HeaderParams HeaderParams::parse(QByteArrayView text) {
    HeaderParams params;
    forEachOutside(text, ';', [&](QByteArrayView part) {
        part = part.trimmed();
        if (part.isEmpty())
            return true;
        const qsizetype eq = part.indexOf('=');
        QByteArray name = (eq < 0 ? part : part.first(eq)).trimmed().toByteArray().toLower();
        // A null value marks a parameter written without '=', such as "lr". One written as "x=" is
        // stored as empty but not null, and serialize() relies on that difference to restore the
        // '='.
        if (eq < 0) {
            params.m_items.append({name, QByteArray()});
        } else {
            QByteArray value = part.sliced(eq + 1).trimmed().toByteArray();
            params.m_items.append({name, value.isNull() ? QByteArray("") : value});
        }
        return true;
    });
    return params;
}

bool HeaderParams::has(QByteArrayView name) const {
    for (const auto& item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Unquotes on reading. An absent parameter and one without a value both come back empty; has()
// tells them apart.
QByteArray HeaderParams::value(QByteArrayView name) const {
    for (const auto& item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return unquote(item.second);
    return {};
}

// The value is stored as given, so text that needs quotes must be passed through quote() first. A
// null value writes the bare name.
void HeaderParams::set(const QByteArray& name, const QByteArray& value) {
    for (auto& item : m_items) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    }
    m_items.append({name.toLower(), value});
}

void HeaderParams::remove(QByteArrayView name) {
    m_items.removeIf([&](const auto& item) { return item.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray HeaderParams::serialize() const {
    QByteArray out;
    for (const auto& [name, value] : m_items) {
        out += ';' + name;
        if (!value.isNull())
            out += '=' + value;
    }
    return out;
}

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
    const qsizetype open = indexOutsideQuotes(value, '<');
    QByteArrayView paramText;
    if (open >= 0) {
        const qsizetype close = value.indexOf('>', open);
        if (close < 0)
            return std::nullopt;
        parts.displayName = value.first(open).trimmed();
        // A display name that opens with a quote must also end with one, and a lone quote is
        // refused.
        if (parts.displayName.startsWith('"') &&
            (parts.displayName.size() < 2 || !parts.displayName.endsWith('"')))
            return std::nullopt;
        parts.uri = value.sliced(open + 1, close - open - 1);
        paramText = value.sliced(close + 1).trimmed();
        // After the '>' only parameters may follow; any other text makes the whole value invalid.
        if (!paramText.isEmpty() && !paramText.startsWith(';'))
            return std::nullopt;
    } else {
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

// Runs the same scan as parse() but builds no NameAddr, for callers that only need the verdict.
bool NameAddr::isWellFormed(QByteArrayView value) {
    const auto parts = scanNameAddr(value);
    return parts && SipUri::isWellFormed(parts->uri);
}

QByteArray NameAddr::serialize() const {
    QByteArray out;
    if (!displayName.isEmpty())
        out += quote(displayName.toUtf8()) + ' ';
    // The brackets are written even without a display name, so parameters of the URI cannot be
    // mistaken for those of the header.
    out += '<' + uri.serialize() + '>';
    out += params.serialize();
    return out;
}

namespace {

// The pieces of one Via element as slices of its text; every rule that rejects one lives here.
struct ViaParts {
    QByteArrayView transport;
    QByteArrayView host;
    int port = 0;
    QByteArrayView paramText; // after the first ';', null when there is none
};

// Expects a single Via element; a comma list has to be split beforehand.
std::optional<ViaParts> scanVia(QByteArrayView value) {
    value = value.trimmed();
    // sent-protocol: "SIP / 2.0 / transport", white space allowed around the slashes.
    qsizetype pos = 0;
    auto skipSpace = [&] {
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t'))
            ++pos;
    };
    QByteArrayView protocol[3];
    // Each round reads one token, and rounds after the first demand a '/' before it. "SIP / 2.0 /
    // WS host" gives "SIP", "2.0" and "WS", with `pos` left at the space before the host.
    for (int i = 0; i < 3; ++i) {
        skipSpace();
        if (i > 0) {
            if (pos >= value.size() || value[pos] != '/')
                return std::nullopt;
            ++pos;
            skipSpace();
        }
        const qsizetype start = pos;
        while (pos < value.size() && value[pos] != '/' && value[pos] != ' ' && value[pos] != '\t')
            ++pos;
        protocol[i] = value.sliced(start, pos - start);
    }
    if (protocol[0].compare("SIP", Qt::CaseInsensitive) != 0 || protocol[1] != "2.0" || protocol[2].isEmpty())
        return std::nullopt;
    ViaParts parts;
    parts.transport = protocol[2];
    const QByteArrayView rest = value.sliced(pos).trimmed();
    const qsizetype semicolon = rest.indexOf(';');
    QByteArrayView sentBy = (semicolon < 0 ? rest : rest.first(semicolon)).trimmed();
    // Colons inside an IPv6 address are not port separators, so a bracketed host is searched for
    // "]:". In "[::1]:5060" that is found at 4, which puts the colon at 5; "[::1]" gives -1 + 1 =
    // 0, which the test below takes as no port.
    qsizetype portColon = sentBy.startsWith('[') ? sentBy.indexOf("]:") + 1 : sentBy.indexOf(':');
    if (portColon > 0) {
        // parseNumber() refuses empty text, so "host:" with nothing after the colon is rejected,
        // as is a port above 65535.
        const auto port = parseNumber(sentBy.sliced(portColon + 1).trimmed());
        if (!port || *port > 65535)
            return std::nullopt;
        parts.port = *port;
        sentBy = sentBy.first(portColon).trimmed();
    }
    if (sentBy.isEmpty())
        return std::nullopt;
    parts.host = sentBy;
    if (semicolon >= 0)
        parts.paramText = rest.sliced(semicolon + 1);
    return parts;
}

} // namespace

std::optional<Via> Via::parse(QByteArrayView value) {
    const auto parts = scanVia(value);
    if (!parts)
        return std::nullopt;
    Via via;
    // Upper-cased so that transports can be compared directly; the host keeps its spelling.
    via.transport = parts->transport.toByteArray().toUpper();
    via.host = parts->host.toByteArray();
    via.port = parts->port;
    if (!parts->paramText.isNull())
        via.params = HeaderParams::parse(parts->paramText);
    return via;
}

bool Via::isWellFormed(QByteArrayView value) {
    return scanVia(value).has_value();
}

QByteArray Via::serialize() const {
    QByteArray out = "SIP/2.0/" + transport + ' ' + host;
    if (port > 0)
        out += ':' + QByteArray::number(port);
    out += params.serialize();
    return out;
}

// The scheme runs up to the first blank and the rest is a comma list of name=value pairs. A scheme
// alone is valid and has no parameters.
std::optional<AuthParams> AuthParams::parse(QByteArrayView value) {
    value = value.trimmed();
    qsizetype space = 0;
    while (space < value.size() && value[space] != ' ' && value[space] != '\t')
        ++space;
    AuthParams result;
    result.scheme = value.first(space).toByteArray();
    if (result.scheme.isEmpty())
        return std::nullopt;
    bool wellFormed = true;
    forEachOutside(value.sliced(space), ',', [&](QByteArrayView part) {
        part = part.trimmed();
        if (part.isEmpty())
            return true;
        const qsizetype eq = part.indexOf('=');
        // A piece without '=' or without a name spoils the whole value. Returning false only stops
        // the walk, so the flag carries the failure out of the lambda.
        if (eq <= 0) {
            wellFormed = false;
            return false;
        }
        // Values are unquoted here already, unlike in HeaderParams, so value() returns them ready
        // for use.
        result.params.append(
            {part.first(eq).trimmed().toByteArray().toLower(), unquote(part.sliced(eq + 1).trimmed())});
        return true;
    });
    if (!wellFormed)
        return std::nullopt;
    return result;
}

// Compares exactly against names that parse() lower-cased: "realm" is found, "Realm" is not. The
// first of repeated names wins.
QByteArray AuthParams::value(QByteArrayView name) const {
    for (const auto& param : params)
        if (param.first == name)
            return param.second;
    return {};
}

std::optional<int> parseNumber(QByteArrayView text) {
    // Nine digits are the most that surely fit an int: 999999999 does, 9999999999 would overflow.
    // Signs and blanks are refused below, while leading zeros are accepted, so "007" gives 7.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Cuts off the parameters, so "refer;id=5" gives "refer". The spelling is kept, case included.
QByteArray eventPackage(QByteArrayView value) {
    const qsizetype semicolon = value.indexOf(';');
    return (semicolon < 0 ? value : value.first(semicolon)).trimmed().toByteArray();
}

} // namespace sipua
