#pragma once

#include <functional>
#include <telephony/clock.h>

namespace merovox {

// The ticks of the sign-in lockout's countdown: one a second, the first one second after the first
// blocked press, until a tick finds the lockout over. Blocked presses while it ticks leave it as it is.
class LockoutTicks {
public:
    // Shows the time left; false once the lockout is over, which ends the ticking.
    using Tick = std::function<bool()>;

    LockoutTicks(telephony::Clock& clock, Tick tick);

    void blockedPress();
    bool isTicking() const { return m_timer.isActive(); }

    static constexpr qint64 kIntervalMs = 1000;

private:
    void scheduleNext();

    telephony::Timer m_timer;
    Tick m_tick;
};

} // namespace merovox
