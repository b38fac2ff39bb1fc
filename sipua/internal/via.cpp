/*
 * Parses and writes a single Via element. scanVia() walks over the protocol part, then splits the
 * rest into host, port and parameter text, all as slices of the input. parse() copies them and
 * hands the parameters to HeaderParams; isWellFormed() stops after the scan, so both accept the
 * same elements.
 */
#include "via.h"

#include "headertext.h"

namespace merovox::sipua {

namespace {

// The pieces of one Via element as slices of its text; every rule that rejects one lives here.
struct ViaParts {
    QByteArrayView transport;
    QByteArrayView host;
    int port = 0;
    QByteArrayView paramText; // after the first ';', null when there is none
};

std::optional<ViaParts> scanVia(QByteArrayView value) {
    value = value.trimmed();
    // sent-protocol: "SIP / 2.0 / transport", white space allowed around the slashes.
    qsizetype pos = 0;
    auto skipSpace = [&] {
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t'))
            ++pos;
    };
    QByteArrayView protocol[3];
    // Reads three words with a slash before the second and third. "SIP / 2.0 / WSS
    // example.org:443;branch=x" gives "SIP", "2.0" and "WSS", and pos stops at the space before
    // the host.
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
    // For "[::1]:5060", "]:" is at 4 and the port colon at 5. A bracketed host without a port
    // gives -1 + 1 = 0, which the test below takes as no port.
    qsizetype portColon = sentBy.startsWith('[') ? sentBy.indexOf("]:") + 1 : sentBy.indexOf(':');
    if (portColon > 0) {
        const auto port = parseNumber(sentBy.sliced(portColon + 1).trimmed());
        if (!port || *port > 65535)
            return std::nullopt;
        parts.port = *port;
        // Trimmed again because white space may stand before the colon, as in "example.org : 443".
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
    // Upper case makes "ws" and "WS" the same transport to whoever compares it.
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

// White space around the slashes is not kept, and a port of 0 counts as none and is left out.
QByteArray Via::serialize() const {
    QByteArray out = "SIP/2.0/" + transport + ' ' + host;
    if (port > 0)
        out += ':' + QByteArray::number(port);
    out += params.serialize();
    return out;
}

} // namespace merovox::sipua
