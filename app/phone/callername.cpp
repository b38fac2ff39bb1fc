/*
 * Cleans far-end display names one code point at a time, then tidies the white space of the
 * result.
 */
#include "callername.h"

#include <sipua/call.h>

namespace merovox {

namespace {

bool reordersText(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString cleanDisplayName(const QString& name) {
    QString cleaned;
    cleaned.reserve(name.size());
    // Working on UCS-4 keeps characters beyond 16 bits, such as emoji, whole instead of as two
    // surrogate halves.
    for (const char32_t c : name.toUcs4()) {
        if (reordersText(c))
            continue;
        if (QChar::category(c) == QChar::Other_Control)
            cleaned += QLatin1Char(' ');
        else
            cleaned += QString::fromUcs4(&c, 1);
    }
    return cleaned.simplified();
}

QString callerDisplayName(const sipua::Call& call) {
    return cleanDisplayName(call.remoteDisplayName());
}

} // namespace merovox
