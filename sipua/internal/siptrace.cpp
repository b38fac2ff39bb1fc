#include "siptrace.h"

#include "headerscan.h"

#include <algorithm>
#include <array>

namespace merovox::sipua {

namespace {

const QByteArray kMask = QByteArrayLiteral("***");

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

template <std::size_t N> bool isOneOf(QByteArrayView name, const std::array<QByteArrayView, N>& names) {
    return std::any_of(names.begin(), names.end(),
                       [name](QByteArrayView candidate) { return equalsIgnoringCase(candidate, name); });
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool carriesCredentials(QByteArrayView headerName) {
    static constexpr std::array<QByteArrayView, 5> kNames = {"Authorization", "Proxy-Authorization",
                                                             "WWW-Authenticate", "Proxy-Authenticate",
                                                             "Authentication-Info"};
    return isOneOf(headerName, kNames);
}

// Parameters that name the account, the server or the method, and give nothing to someone replaying them.
bool isShownParameter(QByteArrayView name) {
    static constexpr std::array<QByteArrayView, 8> kShown = {"realm", "username", "uri",   "algorithm",
                                                             "qop",   "nc",       "stale", "domain"};
    return isOneOf(name, kShown);
}

// One "name=value" with the white space around it; the value masked unless it is shown.
QByteArray maskedParameter(QByteArrayView part) {
    const qsizetype eq = part.indexOf('=');
    if (eq < 0 || isShownParameter(part.first(eq).trimmed()))
        return part.toByteArray();
    qsizetype start = eq + 1;
    while (start < part.size() && isSpace(part[start]))
        ++start;
    qsizetype end = part.size();
    while (end > start && isSpace(part[end - 1]))
        --end;
    const bool quoted = end > start && part[start] == '"';
    QByteArray masked = part.first(start).toByteArray();
    masked += quoted ? '"' + kMask + '"' : kMask;
    return masked + part.sliced(end).toByteArray();
}

QByteArray maskedParameters(QByteArrayView list) {
    QByteArray result;
    bool first = true;
    forEachOutside(list, ',', [&](QByteArrayView part) {
        if (!std::exchange(first, false))
            result += ',';
        result += maskedParameter(part);
        return true;
    });
    return result;
}

// The value of a credentials header after its colon, folded lines and all.
QByteArray maskedCredentials(QByteArrayView value) {
    qsizetype schemeEnd = 0;
    while (schemeEnd < value.size() && isSpace(value[schemeEnd]))
        ++schemeEnd;
    const qsizetype schemeStart = schemeEnd;
    while (schemeEnd < value.size() && !isSpace(value[schemeEnd]) && value[schemeEnd] != ',' &&
           value[schemeEnd] != '=')
        ++schemeEnd;
    // Authentication-Info has no scheme: its first word is a parameter's name.
    if (schemeEnd < value.size() && value[schemeEnd] == '=')
        return maskedParameters(value);
    const QByteArrayView scheme = value.sliced(schemeStart, schemeEnd - schemeStart);
    const QByteArrayView rest = value.sliced(schemeEnd);
    if (equalsIgnoringCase(scheme, "Digest"))
        return value.first(schemeEnd).toByteArray() + maskedParameters(rest);
    // Basic, Bearer and others carry one opaque credential.
    return rest.trimmed().isEmpty() ? value.toByteArray()
                                    : value.first(schemeEnd).toByteArray() + ' ' + kMask;
}

// One SDP line without its line ending.
QByteArray maskedSdpLine(QByteArrayView line) {
    if (line.startsWith("a=ice-pwd:"))
        return "a=ice-pwd:" + kMask;
    if (line.startsWith("k="))
        return "k=" + kMask;
    if (!line.startsWith("a=crypto:"))
        return line.toByteArray();
    // RFC 4568: each key parameter is "inline:" key-salt ["|" lifetime] ["|" MKI ":" length].
    constexpr QByteArrayView kInline = "inline:";
    QByteArray result;
    qsizetype pos = 0;
    while (true) {
        const qsizetype found = line.indexOf(kInline, pos);
        if (found < 0)
            break;
        const qsizetype keyStart = found + kInline.size();
        qsizetype keyEnd = keyStart;
        while (keyEnd < line.size() && line[keyEnd] != '|' && line[keyEnd] != ';' && !isSpace(line[keyEnd]))
            ++keyEnd;
        result += line.sliced(pos, keyStart - pos).toByteArray() + kMask;
        pos = keyEnd;
    }
    return result + line.sliced(pos).toByteArray();
}

// The end of the line that starts at `pos`, its line feed included.
qsizetype lineEnd(QByteArrayView text, qsizetype pos) {
    const qsizetype lf = text.indexOf('\n', pos);
    return lf < 0 ? text.size() : lf + 1;
}

// `line` without its CRLF or LF, and that ending.
std::pair<QByteArrayView, QByteArrayView> splitEnding(QByteArrayView line) {
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    return {line.first(end), line.sliced(end)};
}

} // namespace

QByteArray maskedForTrace(QByteArrayView message) {
    QByteArray result;
    result.reserve(message.size());
    qsizetype pos = 0;
    bool inBody = false;
    while (pos < message.size()) {
        qsizetype end = lineEnd(message, pos);
        if (inBody) {
            const auto [text, ending] = splitEnding(message.sliced(pos, end - pos));
            result += maskedSdpLine(text) + ending.toByteArray();
            pos = end;
            continue;
        }
        if (pos > 0 && splitEnding(message.sliced(pos, end - pos)).first.isEmpty()) {
            inBody = true;
            result += message.sliced(pos, end - pos).toByteArray();
            pos = end;
            continue;
        }
        // A header goes on over the lines that start with white space (RFC 3261 section 7.3.1).
        while (end < message.size() && (message[end] == ' ' || message[end] == '\t'))
            end = lineEnd(message, end);
        const QByteArrayView header = message.sliced(pos, end - pos);
        const qsizetype colon = header.indexOf(':');
        if (colon > 0 && carriesCredentials(header.first(colon).trimmed())) {
            const auto [text, ending] = splitEnding(header);
            result += text.first(colon + 1).toByteArray() + maskedCredentials(text.sliced(colon + 1)) +
                      ending.toByteArray();
        } else {
            result += header.toByteArray();
        }
        pos = end;
    }
    return result;
}

} // namespace merovox::sipua
