/*
 * Turns buffer readings and write timings into small corrections for each frame. levelAfterWrite()
 * settles on an excess or a nudge, beforeWrite() applies them to the frames that follow, and an
 * underflow discards both and begins the reckoned start again.
 */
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
    // With a margin of 20, a lowest level of 27 gives a cut of 7 ms, 23 gives a nudge of -1 and 17
    // a nudge of +1.
    m_excess = above > CutAboveMs ? above : 0;
    m_nudge = m_excess > 0 ? 0 : above > NudgeMs ? -1 : above < -NudgeMs ? 1 : 0;
}

void PlayoutLevel::restart() {
    m_startFramesLeft = StartFrames;
    m_playing = false;
    m_reckonedMs = 0;
}

double PlayoutLevel::startExcess(double frameMs, double sincePreviousMs) {
    if (m_startFramesLeft == 0)
        return 0;
    --m_startFramesLeft;
    double cut = 0;
    // Nothing drains before playback starts, so elapsed time counts only from then on.
    if (m_playing) {
        m_reckonedMs = std::max(0.0, m_reckonedMs - sincePreviousMs);
        const double above = m_reckonedMs - m_margin;
        if (above > CutAboveMs)
            cut = std::min(above, frameMs);
    }
    m_reckonedMs += frameMs - cut;
    if (m_reckonedMs >= frameMs + m_margin)
        m_playing = true;
    return cut;
}

void PlayoutLevel::underflowed() {
    m_underflowPending = true;
    restart();
    forgetReadings();
    m_excess = 0;
    m_nudge = 0;
}

PlayoutLevel::Adjustment PlayoutLevel::beforeWrite(double frameMs, double sincePreviousMs) {
    if (std::exchange(m_underflowPending, false) && sincePreviousMs < PauseMs)
        ++m_underflows;
    const double startCut = startExcess(frameMs, sincePreviousMs);
    // An excess longer than the frame carries over: 30 ms takes all of one 20 ms frame, then 10 ms
    // of the next.
    const double judgedCut = std::min(m_excess, frameMs);
    m_excess -= judgedCut;
    const double drop = std::max(judgedCut, startCut);
    return {drop, drop > 0 ? 0 : m_nudge};
}

} // namespace merovox::media
