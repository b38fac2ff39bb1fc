/*
 * Turns a Replaces header value into dialog identifiers and back, and packs one into a Refer-To
 * URI. Parsing gives nothing unless the Call-ID and both tags are present.
 */
#include "replaces.h"

#include "headerparams.h"

namespace merovox::sipua {

namespace {

// RFC 3261 section 25.1: a header value in a URI keeps only the unreserved characters and those of
// hnv-unreserved; everything else (";", "=", "@", "%", ...) is escaped.
QByteArray escapedHeaderValue(const QByteArray& value) {
    // Letters, digits and "-._~" stay as they are too; an "@" in a Call-ID becomes "%40".
    return value.toPercentEncoding("!*'()[]/?:+$");
}

} // namespace

std::optional<Replaces> Replaces::parse(QByteArrayView value) {
    const qsizetype semicolon = value.indexOf(';');
    Replaces replaces;
    // Without a semicolon the whole value is taken, as first() must not get the -1 that indexOf()
    // returns.
    replaces.callId = value.first(semicolon < 0 ? value.size() : semicolon).trimmed().toByteArray();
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

Replaces Replaces::naming(const DialogId& dialog) {
    return {dialog.callId, dialog.remoteTag, dialog.localTag, false};
}

QByteArray Replaces::serialize() const {
    QByteArray out = callId + ";to-tag=" + toTag + ";from-tag=" + fromTag;
    if (earlyOnly)
        out += ";early-only";
    return out;
}

QByteArray referToReplacing(const SipUri& target, const Replaces& replaces) {
    SipUri uri = target;
    // Replaces any URI headers the target already had, so Replaces is the only one sent.
    uri.headers = {{"Replaces", escapedHeaderValue(replaces.serialize())}};
    return '<' + uri.serialize() + '>';
}

} // namespace merovox::sipua
