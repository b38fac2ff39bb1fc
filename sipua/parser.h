#pragma once

#include "message.h"

#include <QByteArrayView>
#include <optional>

namespace sipua {

// Parses one SIP message (a WebSocket frame carries exactly one). Returns nullopt for a malformed message and
// puts a short reason into `error` when given.
std::optional<SipMessage> parseMessage(QByteArrayView data, QByteArray* error = nullptr);

// The canonical spelling of a header name: compact forms expanded ("v" -> "Via"), known names in their usual
// case ("call-id" -> "Call-ID"); unknown names as written.
QByteArray canonicalHeaderName(QByteArrayView name);

} // namespace sipua
