#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace merovox::sipua {

// A SIP message as the trace shows it, everything else as it came: in Authorization, Proxy-Authorization,
// WWW-Authenticate, Proxy-Authenticate and Authentication-Info only the parameters that name things (realm,
// username, uri, algorithm, qop, nc, stale, domain) keep their values, and another scheme's credentials go
// whole; in the body the ICE password (a=ice-pwd), SRTP keys (a=crypto inline:) and k= keys go. Each value
// gone reads "***".
QByteArray maskedForTrace(QByteArrayView message);

} // namespace merovox::sipua
