#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace merovox::sipua {

// The text of header values (RFC 3261 section 25.1): lists, quoted strings, numbers.

// Splits a comma-separated header value into its elements, leaving commas inside quoted strings and angle
// brackets alone.
QList<QByteArray> splitHeaderList(QByteArrayView value);
// The first element that splitHeaderList() would give, as a slice of `value`; a null view when there is none.
QByteArrayView firstHeaderListElement(QByteArrayView value);

// The value of a quoted string without its quotes and with its escapes resolved; other text is returned
// unchanged.
QByteArray unquote(QByteArrayView value);
// A quoted string for `text` with '"' and '\' escaped.
QByteArray quote(QByteArrayView text);

// The event type of an Event header value (RFC 6665 section 8.2.1), without its parameters; empty when the
// value names none.
QByteArray eventPackage(QByteArrayView value);

// A positive decimal number that fits an int, or nullopt.
std::optional<int> parseNumber(QByteArrayView text);

} // namespace merovox::sipua
