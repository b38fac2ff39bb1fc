#include "uri.h"

#include "header_values.h"

namespace sipua {

namespace {

void parsePairs(QByteArrayView text, char separator, bool lowerNames,
                QList<std::pair<QByteArray, QByteArray>>& out) {
    qsizetype start = 0;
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
            if (eq >= 0 && value.isNull())
                value = QByteArray("");
            out.append({name, value});
        }
        start = end + 1;
    }
}

bool isValidHost(QByteArrayView host) {
    if (host.isEmpty())
        return false;
    // For a bracketed IPv6 literal only the brackets and a non-empty inside are checked, so "[]"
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

} // namespace

std::optional<SipUri> SipUri::parse(QByteArrayView text) {
    text = text.trimmed();
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    SipUri uri;
    uri.scheme = text.first(colon).toByteArray().toLower();
    if (uri.scheme != "sip" && uri.scheme != "sips")
        return std::nullopt;
    QByteArrayView rest = text.sliced(colon + 1);

    const qsizetype question = rest.indexOf('?');
    if (question >= 0) {
        parsePairs(rest.sliced(question + 1), '&', false, uri.headers);
        rest = rest.first(question);
    }
    const qsizetype at = rest.lastIndexOf('@');
    if (at >= 0) {
        const QByteArrayView userInfo = rest.first(at);
        const qsizetype passwordColon = userInfo.indexOf(':');
        uri.user = (passwordColon < 0 ? userInfo : userInfo.first(passwordColon)).toByteArray();
        if (passwordColon >= 0)
            uri.password = userInfo.sliced(passwordColon + 1).toByteArray();
        if (uri.user.isEmpty())
            return std::nullopt;
        rest = rest.sliced(at + 1);
    }
    const qsizetype semicolon = rest.indexOf(';');
    QByteArrayView hostPort = semicolon < 0 ? rest : rest.first(semicolon);
    if (semicolon >= 0)
        parsePairs(rest.sliced(semicolon + 1), ';', true, uri.params);

    qsizetype portColon = -1;
    if (hostPort.startsWith('[')) {
        const qsizetype close = hostPort.indexOf(']');
        if (close < 0)
            return std::nullopt;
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
        uri.port = *port;
        hostPort = hostPort.first(portColon);
    }
    if (!isValidHost(hostPort))
        return std::nullopt;
    uri.host = hostPort.toByteArray();
    return uri;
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
    for (const auto& [name, value] : params) {
        out += ';' + name;
        if (!value.isNull())
            out += '=' + value;
    }
    for (qsizetype i = 0; i < headers.size(); ++i) {
        out += (i == 0 ? '?' : '&');
        out += headers[i].first + '=' + headers[i].second;
    }
    return out;
}

bool SipUri::hasParam(QByteArrayView name) const {
    for (const auto& param : params)
        if (param.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray SipUri::param(QByteArrayView name) const {
    for (const auto& param : params)
        if (param.first.compare(name, Qt::CaseInsensitive) == 0)
            return param.second;
    return {};
}

void SipUri::setParam(const QByteArray& name, const QByteArray& value) {
    for (auto& param : params) {
        if (param.first.compare(name, Qt::CaseInsensitive) == 0) {
            param.second = value;
            return;
        }
    }
    params.append({name.toLower(), value});
}

void SipUri::removeParam(QByteArrayView name) {
    params.removeIf([&](const auto& param) { return param.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray SipUri::hostPort() const {
    // Port 0 stands for no port given and is not written.
    return port > 0 ? host + ':' + QByteArray::number(port) : host;
}

} // namespace sipua
