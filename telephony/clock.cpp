/*
 * Keeps at most one scheduled callback per timer by cancelling the old id before taking a new one.
 */
#include "clock.h"

namespace merovox::telephony {

void Timer::start(qint64 delayMs, std::function<void()> callback) {
    stop();
    m_id = m_clock.schedule(delayMs, [this, callback = std::move(callback)] {
        // Cleared first, so that a start() made from within the callback keeps its new id.
        m_id = 0;
        callback();
    });
}

void Timer::stop() {
    if (m_id != 0)
        m_clock.cancel(m_id);
    m_id = 0;
}

} // namespace merovox::telephony
