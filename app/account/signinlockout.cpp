#include "signinlockout.h"

namespace merovox::SignInLockout {

Step decide(int answeredAttempts, std::optional<Instant> lockoutStart, Instant now) {
    if (answeredAttempts == kAllowedAttempts)
        return Step::StartLockout;
    if (lockoutStart && now - kDuration <= *lockoutStart)
        return Step::Locked;
    return Step::Send;
}

QString countdownText(Instant lockoutStart, Instant now) {
    using namespace std::chrono;
    // A tick that comes late may find the lockout already over: that reads 00:00, never a wrapped time.
    const auto left = std::max(duration_cast<seconds>(lockoutStart + kDuration - now), seconds(0));
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return two(duration_cast<minutes>(left).count() % 60) + QLatin1Char(':') + two(left.count() % 60);
}

} // namespace merovox::SignInLockout
