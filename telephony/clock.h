#pragma once

#include <QtGlobal>
#include <functional>

namespace merovox::telephony {

// Time for the protocol's timers. The production clock runs on Qt timers; tests advance a manual clock.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale.
    virtual qint64 now() const = 0;
    // Runs `callback` once after `delayMs` on the caller's thread; returns an id for cancel().
    virtual TimerId schedule(qint64 delayMs, std::function<void()> callback) = 0;
    virtual void cancel(TimerId id) = 0;
};

// A single-shot timer on a Clock, cancelled when restarted or destroyed.
class Timer {
public:
    explicit Timer(Clock& clock)
        : m_clock(clock) {}
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(qint64 delayMs, std::function<void()> callback);
    void stop();
    bool isActive() const { return m_id != 0; }

private:
    Clock& m_clock;
    Clock::TimerId m_id = 0;
};

} // namespace merovox::telephony
