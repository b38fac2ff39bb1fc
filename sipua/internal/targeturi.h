#pragma once

#include "uri.h"

#include <QString>
#include <optional>

namespace merovox::sipua {

// The SIP URI for a dialled target: a SIP URI as given ("sip:" added when missing); anything else becomes the
// user part in the account's domain, a telephone number without its separators "-", ".", "(" and ")".
// nullopt when nothing usable is left.
std::optional<SipUri> targetUri(const QString& target, const SipUri& accountUri);

} // namespace merovox::sipua
