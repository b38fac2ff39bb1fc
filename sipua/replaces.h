#pragma once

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
};

} // namespace merovox::sipua
