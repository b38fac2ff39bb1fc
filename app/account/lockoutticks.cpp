/*
 * Runs a one-shot timer that a blocked press starts and each tick starts again, until the tick
 * callback returns false.
 */
#include "lockoutticks.h"

namespace merovox {

LockoutTicks::LockoutTicks(telephony::Clock& clock, Tick tick)
    : m_timer(clock)
    , m_tick(std::move(tick)) {}

void LockoutTicks::blockedPress() {
    if (!m_timer.isActive())
        scheduleNext();
}

void LockoutTicks::scheduleNext() {
    m_timer.start(kIntervalMs, [this] {
        if (m_tick())
            scheduleNext();
    });
}

} // namespace merovox
