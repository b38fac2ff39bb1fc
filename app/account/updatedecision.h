#pragma once

#include <QString>
#include <optional>

namespace merovox {

// Whether `minVersion` is newer than `ownVersion`: dot-separated whole numbers compared left to right, a
// missing component counting as 0 (1.2 equals 1.2.0). None when either is not digits and dots.
std::optional<bool> isUpdateDue(const QString& minVersion, const QString& ownVersion);

} // namespace merovox
