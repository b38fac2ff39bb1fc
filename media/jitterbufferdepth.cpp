/*
 * Turns each report into a target depth and moves the current depth towards it, up at once but
 * down one step at a time; the late total, quiet count and set-up flag carry over from report to
 * report.
 */
#include "jitterbufferdepth.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace merovox::media {

JitterBufferDepth::JitterBufferDepth(int minimumMs)
    : m_minimum(std::clamp(minimumMs, 1, MaximumMs))
    , m_depth(std::min(m_minimum + StepMs, MaximumMs)) {}

// Three times the average deviation holds nearly every packet of a jittery network; whole steps only.
int JitterBufferDepth::neededFor(double averageJitterMs) const {
    const int steps = int(std::ceil(std::max(averageJitterMs, 0.0) * 3 / StepMs));
    return std::clamp(steps * StepMs, m_minimum, MaximumMs);
}

bool JitterBufferDepth::update(const Report& report) {
    const bool cameLate = report.late > m_lateSoFar;
    m_lateSoFar = report.late;
    const int needed = neededFor(report.averageJitterMs);
    const int before = m_depth;
    const bool settingUp = std::exchange(m_settingUp, false);
    if (cameLate || needed > m_depth) {
        // Late packets and high jitter do not add up: at depth 20 with 40 needed, a late packet
        // gives max(30, 40) = 40, not 50.
        m_depth = std::min(MaximumMs, std::max(m_depth + (cameLate ? StepMs : 0), needed));
        m_quietReports = 0;
    } else if (++m_quietReports >= QuietReportsBeforeShrinking || settingUp) {
        m_quietReports = 0;
        if (needed <= m_depth - StepMs)
            m_depth = std::max(m_minimum, m_depth - StepMs);
    }
    return m_depth != before;
}

} // namespace merovox::media
