#pragma once

#include <QByteArray>

namespace merovox::sipua {

// Random identifiers for the protocol: lower-case letters and digits from the system's secure generator.
QByteArray randomToken(int length);
// A Via branch with the RFC 3261 magic cookie.
QByteArray newBranch();
QByteArray newTag();
QByteArray newCallId();
// A UUID URN for the +sip.instance of a device (RFC 5626).
QByteArray newInstanceUrn();

} // namespace merovox::sipua
