#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace merovox {

// Whether `minVersion` is newer than `ownVersion`: dot-separated whole numbers compared left to right, a
// missing component counting as 0 (1.2 equals 1.2.0). None when either is not digits and dots.
std::optional<bool> isUpdateDue(const QString& minVersion, const QString& ownVersion);

// Whether an update's `force_update` forces it: any whole number other than 0 does, however large. None
// when the value is not a whole number.
std::optional<bool> isUpdateForced(const QJsonValue& forceUpdate);

} // namespace merovox
