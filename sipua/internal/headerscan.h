#pragma once

// Scanning header text (RFC 3261 section 25.1) without being misled by separators inside quoted strings or
// angle brackets; the header readers share it.

#include <QByteArrayView>

namespace merovox::sipua {

// The index of the next `separator` outside quoted strings and angle brackets from `from` on, or -1.
inline qsizetype indexOutside(QByteArrayView text, char separator, qsizetype from) {
    bool inQuote = false;
    int angleDepth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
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
            return i;
        }
    }
    return -1;
}

// Calls `visit` with each piece between separators outside quoted strings and angle brackets until it
// returns false.
template <typename Visit> void forEachOutside(QByteArrayView text, char separator, Visit visit) {
    qsizetype start = 0;
    while (true) {
        const qsizetype end = indexOutside(text, separator, start);
        if (end < 0) {
            visit(text.sliced(qMin(start, text.size())));
            return;
        }
        if (!visit(text.sliced(start, end - start)))
            return;
        start = end + 1;
    }
}

// The index of `c` outside quoted strings, or -1.
inline qsizetype indexOutsideQuotes(QByteArrayView text, char c, qsizetype from = 0) {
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

} // namespace merovox::sipua
