/*
 * Splits a Replaces value at its first semicolon into Call-ID and parameters, and returns a result
 * when the Call-ID and both tags are non-empty.
 */
#include "replaces.h"

#include "headerparams.h"

namespace merovox::sipua {

std::optional<Replaces> Replaces::parse(QByteArrayView value) {
    const qsizetype semicolon = value.indexOf(';');
    Replaces replaces;
    replaces.callId = value.first(semicolon < 0 ? value.size() : semicolon).trimmed().toByteArray();
    // Without a semicolon there can be no tags; returning here also keeps the slice below in
    // range.
    if (semicolon < 0 || replaces.callId.isEmpty())
        return std::nullopt;
    const HeaderParams params = HeaderParams::parse(value.sliced(semicolon + 1));
    replaces.toTag = params.value("to-tag");
    replaces.fromTag = params.value("from-tag");
    replaces.earlyOnly = params.has("early-only");
    if (replaces.toTag.isEmpty() || replaces.fromTag.isEmpty())
        return std::nullopt;
    return replaces;
}

} // namespace merovox::sipua
