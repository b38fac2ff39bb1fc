/*
 * Keeps pending callbacks with absolute due times and runs them inside advance(), on the caller's
 * stack.
 */
#include "manualclock.h"

namespace merovox::telephony::testing {

Clock::TimerId ManualClock::schedule(qint64 delayMs, std::function<void()> callback) {
    const TimerId id = m_nextId++;
    m_timers.emplace(id, Entry{m_now + qMax<qint64>(0, delayMs), std::move(callback)});
    return id;
}

void ManualClock::cancel(TimerId id) {
    m_timers.erase(id);
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    // The search starts afresh after each callback, since that may add or cancel timers. With
    // advance(100), a callback that rearms itself every 30 ms runs at 30, 60 and 90.
    for (;;) {
        auto next = m_timers.end();
        // The strict comparison leaves equal due times to the lower id, so they fire in the order
        // they were scheduled.
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_timers.end())
            break;
        m_now = next->second.due;
        // Taken out before the call, so the entry no longer counts as pending while its callback
        // runs.
        auto callback = std::move(next->second.callback);
        m_timers.erase(next);
        callback();
    }
    m_now = target;
}

qint64 ManualClock::nextDueIn() const {
    qint64 best = -1;
    for (const auto& [id, entry] : m_timers)
        if (best < 0 || entry.due - m_now < best)
            best = entry.due - m_now;
    return best;
}

} // namespace merovox::telephony::testing
