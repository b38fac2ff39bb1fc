#pragma once

#include "dialog.h"
#include "uri.h"

#include <QByteArray>
#include <optional>

namespace merovox::sipua {

// The Replaces header of RFC 3891: the dialog an INVITE takes the place of. The tags are named from the
// side of the one who sends it, so the to-tag is the receiver's local tag and the from-tag its remote one.
struct Replaces {
    QByteArray callId;
    QByteArray toTag;
    QByteArray fromTag;
    bool earlyOnly = false;

    // "callid;to-tag=a;from-tag=b[;early-only]"; none without a Call-ID or either tag.
    static std::optional<Replaces> parse(QByteArrayView value);
    // What a third party sends to the far end of one of our dialogs to take it over: the far end's tag is
    // its to-tag, ours its from-tag.
    static Replaces naming(const DialogId& dialog);
    QByteArray serialize() const;
};

// The Refer-To value of an attended transfer (RFC 5589 section 7): `target` with the Replaces header as a URI
// header, escaped as a URI header value must be ("<sip:t@h?Replaces=id%3Bto-tag%3Da%3Bfrom-tag%3Db>").
QByteArray referToReplacing(const SipUri& target, const Replaces& replaces);

} // namespace merovox::sipua
