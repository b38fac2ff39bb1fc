/*
 * Splits a header value at its first blank into a scheme and a list of name=value parameters, all
 * or nothing: one malformed part makes the whole parse fail.
 */
#include "authparams.h"

#include "headerscan.h"
#include "headertext.h"

namespace merovox::sipua {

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
        // Refuses a part with no '=' (-1) and one with an empty name (0); `wellFormed` carries the
        // refusal out of the lambda.
        if (eq <= 0) {
            wellFormed = false;
            return false;
        }
        result.params.append(part.first(eq).trimmed().toByteArray().toLower(),
                             unquote(part.sliced(eq + 1).trimmed()));
        return true;
    });
    if (!wellFormed)
        return std::nullopt;
    return result;
}

} // namespace merovox::sipua
