/*
 * Formats whole seconds with unpadded minutes and two-digit seconds: 125 gives 2 and 5, hence
 * "2:05", and 59 gives "00:59".
 */
#include "forcedlogoutcountdown.h"

namespace merovox {

QString forcedLogoutCountdownText(int secondsLeft) {
    if (secondsLeft < 1)
        return QStringLiteral("00.00");
    const QString minutes = secondsLeft >= 60 ? QString::number(secondsLeft / 60) : QStringLiteral("00");
    const int seconds = secondsLeft % 60;
    return minutes + (seconds > 9 ? QStringLiteral(":") : QStringLiteral(":0")) + QString::number(seconds);
}

} // namespace merovox
