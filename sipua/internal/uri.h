#pragma once

#include "paramlist.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace merovox::sipua {

// A sip: or sips: URI (RFC 3261 section 19.1). User and host are kept as written (escapes included).
class SipUri {
public:
    QByteArray scheme = QByteArrayLiteral("sip");
    QByteArray user;
    QByteArray password;
    QByteArray host;
    int port = 0;                                     // 0: none given
    ParamList params;
    QList<std::pair<QByteArray, QByteArray>> headers; // "?name=value&..."

    static std::optional<SipUri> parse(QByteArrayView text);
    // Whether `text` parses, checked without building the URI.
    static bool isWellFormed(QByteArrayView text);
    QByteArray serialize() const;

    // Host and port as written ("host" or "host:port").
    QByteArray hostPort() const;
    bool isValid() const { return !host.isEmpty(); }
};

} // namespace merovox::sipua
