#include "playoutlevel.h"

#include <algorithm>
#include <utility>

namespace merovox::media {

void PlayoutLevel::levelAfterWrite(double queuedMs, double frameMs) {
    m_lowestBeforeWrite.push_back(queuedMs - frameMs);
    if (int(m_lowestBeforeWrite.size()) < ReadingsPerJudgement)
        return;
    const double lowest = *std::min_element(m_lowestBeforeWrite.begin(), m_lowestBeforeWrite.end());
    m_lowestBeforeWrite.clear();
    const double above = lowest - m_margin;
    m_excess = above > frameMs / 2 ? above : 0;
    m_nudge = m_excess > 0 ? 0 : above > NudgeMs ? -1 : above < -NudgeMs ? 1 : 0;
}

void PlayoutLevel::underflowed() {
    m_underflowPending = true;
    m_lowestBeforeWrite.clear();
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
