#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace merovox {

// What a second start sends to the running instance: its launch arguments as a JSON array of texts (UTF-8).
namespace launchmessage {

// Longer messages are not read: a dial link is a few dozen characters, and this bounds what one
// connection can make the running instance hold.
inline constexpr qsizetype kMaxSize = 64 * 1024;

QByteArray encode(const QStringList& arguments);

// The arguments of a message, or nothing when it is not a JSON array or is longer than kMaxSize. Elements
// that are not texts become their JSON text (5 becomes "5", null "null").
std::optional<QStringList> decode(const QByteArray& message);

} // namespace launchmessage

} // namespace merovox
