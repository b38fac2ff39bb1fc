#pragma once

#include "headerparams.h"
#include "uri.h"

#include <QString>
#include <optional>

namespace merovox::sipua {

// name-addr or addr-spec with header parameters, as in From, To, Contact, Route, Refer-To.
struct NameAddr {
    QString displayName;
    SipUri uri;
    HeaderParams params;

    static std::optional<NameAddr> parse(QByteArrayView value);
    // Whether `value` parses, checked without building the address.
    static bool isWellFormed(QByteArrayView value);
    QByteArray serialize() const; // always the name-addr form
    QByteArray tag() const { return params.value("tag"); }
};

} // namespace merovox::sipua
