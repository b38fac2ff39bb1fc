#include "header_values.h"

namespace sipua {

namespace {

// Splits on `separator` outside quoted strings and angle brackets.
QList<QByteArrayView> splitOutside(QByteArrayView text, char separator) {
    QList<QByteArrayView> parts;
    bool inQuote = false;
    int angleDepth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuote) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inQuote = false;
        } else if (c == '"') {
            inQuote = true;
        } else if (c == '<') {
            ++angleDepth;
        } else if (c == '>') {
            angleDepth = angleDepth > 0 ? angleDepth - 1 : 0;
        } else if (c == separator && angleDepth == 0) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.sliced(qMin(start, text.size())));
    return parts;
}

// The index of `c` outside quoted strings, or -1.
qsizetype indexOutsideQuotes(QByteArrayView text, char c, qsizetype from = 0) {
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
    for (QByteArrayView part : splitOutside(value, ',')) {
        part = part.trimmed();
        if (!part.isEmpty())
            items.append(part.toByteArray());
    }
    return items;
}

QByteArray unquote(QByteArrayView value) {
    value = value.trimmed();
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

HeaderParams HeaderParams::parse(QByteArrayView text) {
    HeaderParams params;
    for (QByteArrayView part : splitOutside(text, ';')) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray name = (eq < 0 ? part : part.first(eq)).trimmed().toByteArray().toLower();
        if (eq < 0) {
            params.m_items.append({name, QByteArray()});
        } else {
            QByteArray value = part.sliced(eq + 1).trimmed().toByteArray();
            params.m_items.append({name, value.isNull() ? QByteArray("") : value});
        }
    }
    return params;
}

bool HeaderParams::has(QByteArrayView name) const {
    for (const auto& item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray HeaderParams::value(QByteArrayView name) const {
    for (const auto& item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return unquote(item.second);
    return {};
}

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

std::optional<NameAddr> NameAddr::parse(QByteArrayView value) {
    value = value.trimmed();
    NameAddr result;
    const qsizetype open = indexOutsideQuotes(value, '<');
    QByteArrayView paramText;
    if (open >= 0) {
        const qsizetype close = value.indexOf('>', open);
        if (close < 0)
            return std::nullopt;
        const QByteArrayView display = value.first(open).trimmed();
        if (display.startsWith('"') && (display.size() < 2 || !display.endsWith('"')))
            return std::nullopt;
        result.displayName = QString::fromUtf8(unquote(display));
        auto uri = SipUri::parse(value.sliced(open + 1, close - open - 1));
        if (!uri)
            return std::nullopt;
        result.uri = *uri;
        const QByteArrayView after = value.sliced(close + 1).trimmed();
        if (!after.isEmpty() && !after.startsWith(';'))
            return std::nullopt;
        paramText = after;
    } else {
        const qsizetype semicolon = value.indexOf(';');
        auto uri = SipUri::parse(semicolon < 0 ? value : value.first(semicolon));
        if (!uri)
            return std::nullopt;
        result.uri = *uri;
        if (semicolon >= 0)
            paramText = value.sliced(semicolon);
    }
    if (!paramText.isEmpty())
        result.params = HeaderParams::parse(paramText.sliced(1));
    return result;
}

QByteArray NameAddr::serialize() const {
    QByteArray out;
    if (!displayName.isEmpty())
        out += quote(displayName.toUtf8()) + ' ';
    out += '<' + uri.serialize() + '>';
    out += params.serialize();
    return out;
}

std::optional<Via> Via::parse(QByteArrayView value) {
    value = value.trimmed();
    // sent-protocol: "SIP / 2.0 / transport", white space allowed around the slashes.
    qsizetype pos = 0;
    auto skipSpace = [&] {
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t'))
            ++pos;
    };
    QByteArray parts[3];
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
        parts[i] = value.sliced(start, pos - start).toByteArray();
    }
    if (parts[0].compare("SIP", Qt::CaseInsensitive) != 0 || parts[1] != "2.0" || parts[2].isEmpty())
        return std::nullopt;
    Via via;
    via.transport = parts[2].toUpper();
    const QByteArrayView rest = value.sliced(pos).trimmed();
    const qsizetype semicolon = rest.indexOf(';');
    QByteArrayView sentBy = (semicolon < 0 ? rest : rest.first(semicolon)).trimmed();
    qsizetype portColon = sentBy.startsWith('[') ? sentBy.indexOf("]:") + 1 : sentBy.indexOf(':');
    if (portColon > 0) {
        const auto port = parseNumber(sentBy.sliced(portColon + 1).trimmed());
        if (!port || *port > 65535)
            return std::nullopt;
        via.port = *port;
        sentBy = sentBy.first(portColon).trimmed();
    }
    if (sentBy.isEmpty())
        return std::nullopt;
    via.host = sentBy.toByteArray();
    if (semicolon >= 0)
        via.params = HeaderParams::parse(rest.sliced(semicolon + 1));
    return via;
}

QByteArray Via::serialize() const {
    QByteArray out = "SIP/2.0/" + transport + ' ' + host;
    if (port > 0)
        out += ':' + QByteArray::number(port);
    out += params.serialize();
    return out;
}

std::optional<AuthParams> AuthParams::parse(QByteArrayView value) {
    value = value.trimmed();
    qsizetype space = 0;
    while (space < value.size() && value[space] != ' ' && value[space] != '\t')
        ++space;
    AuthParams result;
    result.scheme = value.first(space).toByteArray();
    if (result.scheme.isEmpty())
        return std::nullopt;
    for (QByteArrayView part : splitOutside(value.sliced(space), ',')) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        result.params.append(
            {part.first(eq).trimmed().toByteArray().toLower(), unquote(part.sliced(eq + 1).trimmed())});
    }
    return result;
}

QByteArray AuthParams::value(QByteArrayView name) const {
    for (const auto& param : params)
        if (param.first == name)
            return param.second;
    return {};
}

std::optional<int> parseNumber(QByteArrayView text) {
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

} // namespace sipua
