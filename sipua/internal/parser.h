#pragma once

#include <sipua/message.h>

#include <QByteArrayView>
#include <optional>

namespace merovox::sipua {

// Parses one SIP message (a WebSocket frame carries exactly one). Returns nullopt for a malformed message and
// puts a short reason into `error` when given. A request (other than ACK) refused only for a missing or
// unreadable From or To goes to `badRequest` when given: its Via, Call-ID and CSeq are sound, so it can be
// answered 400 (RFC 3261 section 8.2).
std::optional<SipMessage> parseMessage(QByteArrayView data, QByteArray* error = nullptr,
                                       std::optional<SipMessage>* badRequest = nullptr);

} // namespace merovox::sipua
