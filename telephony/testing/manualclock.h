#pragma once

#include <map>
#include <telephony/clock.h>

namespace merovox::telephony::testing {

// A clock that moves only when told: advance() fires every timer that falls due, in time order.
class ManualClock final : public Clock {
public:
    qint64 now() const override { return m_now; }
    TimerId schedule(qint64 delayMs, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    void advance(qint64 ms);
    // Milliseconds until the next timer, or -1 when none is pending.
    qint64 nextDueIn() const;
    int pendingTimers() const { return int(m_timers.size()); }

private:
    struct Entry {
        qint64 due;
        std::function<void()> callback;
    };
    qint64 m_now = 0;
    TimerId m_nextId = 1;
    std::map<TimerId, Entry> m_timers;
};

} // namespace merovox::telephony::testing
