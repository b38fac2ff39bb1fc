#pragma once

#include "paramlist.h"

#include <optional>

namespace merovox::sipua {

// "Digest a=b, c=\"d\"" style credentials and challenges (RFC 3261 section 25.1): the scheme and its
// comma-separated parameters, their values unquoted.
struct AuthParams {
    QByteArray scheme;
    ParamList params;

    static std::optional<AuthParams> parse(QByteArrayView value);
    QByteArray value(QByteArrayView name) const { return params.value(name); }
};

} // namespace merovox::sipua
