/*
 * Splits, quotes and unquotes header text and reads small numbers from it. The list functions
 * share one scan that skips commas inside quotes and angle brackets.
 */
#include "headertext.h"

#include "headerscan.h"

namespace merovox::sipua {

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

QByteArrayView firstHeaderListElement(QByteArrayView value) {
    QByteArrayView first;
    forEachOutside(value, ',', [&](QByteArrayView part) {
        // An empty piece returns true and keeps the scan going, so ", a, b" gives "a".
        first = part.trimmed();
        return first.isEmpty();
    });
    return first.isEmpty() ? QByteArrayView() : first;
}

QByteArray unquote(QByteArrayView value) {
    value = value.trimmed();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value.toByteArray();
    QByteArray out;
    out.reserve(value.size() - 2);
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // A backslash right before the closing quote has nothing to escape and stays in the text.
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

std::optional<int> parseNumber(QByteArrayView text) {
    // Nine digits reach at most 999999999, so the sum below cannot overflow an int. Ten are
    // refused even with leading zeros.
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

QByteArray eventPackage(QByteArrayView value) {
    const qsizetype semicolon = value.indexOf(';');
    return (semicolon < 0 ? value : value.first(semicolon)).trimmed().toByteArray();
}

} // namespace merovox::sipua
