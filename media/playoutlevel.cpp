#include "playoutlevel.h"

#include <algorithm>
#include <utility>

namespace merovox::media {

void PlayoutLevel::forgetReadings() {
    m_lowestBeforeWrite = std::numeric_limits<double>::infinity();
    m_readings = 0;
}

void PlayoutLevel::levelAfterWrite(double queuedMs, double frameMs) {
    m_lowestBeforeWrite = std::min(m_lowestBeforeWrite, queuedMs - frameMs);
    if (++m_readings < ReadingsPerJudgement)
        return;
    const double above = m_lowestBeforeWrite - m_margin;
    forgetReadings();
    m_excess = above > frameMs / 2 ? above : 0;
    m_nudge = m_excess > 0 ? 0 : above > NudgeMs ? -1 : above < -NudgeMs ? 1 : 0;
}

void PlayoutLevel::underflowed() {
    m_underflowPending = true;
    forgetReadings();
    m_excess = 0;
    m_nudge = 0;
}

PlayoutLevel::Adjustment PlayoutLevel::beforeWrite(double frameMs, double sincePreviousMs) {
    if (std::exchange(m_underflowPending, false) && sincePreviousMs < PauseMs)
        ++m_underflows;
    const double drop = std::min(m_excess, frameMs);
    m_excess -= drop;
    return {drop, drop > 0 ? 0 : m_nudge};
}

} // namespace merovox::media
