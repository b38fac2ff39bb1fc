#pragma once

#include "core/instant.h"

#include <QString>
#include <chrono>
#include <optional>

namespace merovox::SignInLockout {

inline constexpr std::chrono::seconds kDuration{120};
// Answered attempts after which the next press starts the lockout.
inline constexpr int kAllowedAttempts = 3;

enum class Step {
    StartLockout, // store the time of this press as the lockout start; nothing is sent or shown
    Locked,       // a lockout is running: count down, send nothing
    Send,
};

// What a press of "Sign in" does, given the answered attempts of this screen and the stored lockout start.
Step decide(int answeredAttempts, std::optional<Instant> lockoutStart, Instant now);

// "MM:SS" of the time left of the lockout that started at `lockoutStart`: whole minutes and seconds, two
// digits each; "00:00" once it is over.
QString countdownText(Instant lockoutStart, Instant now);

} // namespace merovox::SignInLockout
