#pragma once

#include <QString>

namespace merovox {

// The time left in the forced-logout dialog from its whole seconds: "1:59" down to "1:00" (plain minutes),
// then "00:59" down to "00:01"; "00.00" when no time is left.
QString forcedLogoutCountdownText(int secondsLeft);

} // namespace merovox
