/*
 * Joins a fixed product prefix and merovox::kVersion into the default User-Agent.
 */
#include "settings.h"

#include <merovox/version.h>

namespace merovox::sipua {

QString defaultUserAgent() {
    return QStringLiteral("Merovox MacOS v") + QLatin1String(merovox::kVersion);
}

} // namespace merovox::sipua
