#pragma once

#include "headerparams.h"

#include <optional>

namespace merovox::sipua {

// One Via element (RFC 3261 section 20.42).
struct Via {
    QByteArray transport; // "WS", "WSS", "UDP", ...
    QByteArray host;
    int port = 0;
    HeaderParams params;

    static std::optional<Via> parse(QByteArrayView value);
    // Whether `value` parses, checked without building the Via.
    static bool isWellFormed(QByteArrayView value);
    QByteArray serialize() const;
    QByteArray branch() const { return params.value("branch"); }
};

} // namespace merovox::sipua
