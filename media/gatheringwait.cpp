/*
 * Decides through flags and two timers when the ready callback runs. begin() opens a request,
 * settingLocal() and localSet() bracket the setting of its description, and finish() closes it.
 * The complete and over flags are never reset, so later requests finish in localSet().
 */
#include "gatheringwait.h"

namespace merovox::media {

GatheringWait::GatheringWait(telephony::Clock& clock, int candidateWaitMs, int gatheringTimeoutMs,
                             std::function<void()> ready)
    : m_candidateWaitMs(candidateWaitMs)
    , m_gatheringTimeoutMs(gatheringTimeoutMs)
    , m_ready(std::move(ready))
    , m_candidateWait(clock)
    , m_gatheringTimeout(clock) {}

void GatheringWait::begin() {
    m_asked = true;
    m_candidateWaitElapsed = false;
}

void GatheringWait::settingLocal() {
    m_awaitingLocal = true;
}

void GatheringWait::localSet() {
    m_awaitingLocal = false;
    if (!m_asked)
        return;
    if (m_gatheringComplete || m_gatheringOver || m_candidateWaitElapsed)
        finish();
    else
        m_gatheringTimeout.start(m_gatheringTimeoutMs, [this] { finish(); });
}

void GatheringWait::candidateFound() {
    if (!m_asked || m_candidateWait.isActive() || m_candidateWaitElapsed)
        return;
    m_candidateWait.start(m_candidateWaitMs, [this] {
        // Kept as a flag so that localSet() can finish at once if the wait ran out before it.
        m_candidateWaitElapsed = true;
        if (m_asked && !m_awaitingLocal)
            finish();
    });
}

void GatheringWait::gatheringComplete() {
    m_gatheringComplete = true;
    if (m_asked && !m_awaitingLocal)
        finish();
}

void GatheringWait::stop() {
    m_asked = false;
    m_awaitingLocal = false;
    m_candidateWait.stop();
    m_gatheringTimeout.stop();
}

void GatheringWait::finish() {
    m_gatheringOver = true;
    // Stopping first leaves the state clear for a begin() made from within the callback.
    stop();
    m_ready();
}

} // namespace merovox::media
