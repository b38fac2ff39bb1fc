#pragma once

#include <cstdint>

namespace merovox::media {

// The receive jitter buffer's depth for a call. It follows what the buffer sees, a step at a time: deeper at
// once when packets came too late to be played or the network's jitter nears the depth, one step shallower
// after a quiet half minute, never below the configured minimum (the smallest delay). Packets that never
// came leave it alone: waiting longer does not bring them.
//
// A call starts one step above the minimum, since its set-up (ICE, DTLS, the decoder joining) jitters more
// than the call after it; a quiet first report takes the step off at once.
class JitterBufferDepth {
public:
    // What the jitter buffer reports: running totals since the call began and its current average jitter.
    struct Report {
        std::uint64_t late = 0;
        double averageJitterMs = 0;
    };

    // Half a 20 ms packet: the playout buffer holds any depth, not only whole packets, and every step is
    // mouth-to-ear delay.
    static constexpr int StepMs = 10;
    static constexpr int MaximumMs = 200;
    // Reports are read this often; a depth is kept this many quiet reports before it shrinks.
    static constexpr int ReportIntervalMs = 2000;
    static constexpr int QuietReportsBeforeShrinking = 15;

    explicit JitterBufferDepth(int minimumMs);

    int depthMs() const { return m_depth; }
    // Takes the next report; true when the depth changed.
    bool update(const Report& report);

private:
    int neededFor(double averageJitterMs) const;

    int m_minimum;
    int m_depth;
    std::uint64_t m_lateSoFar = 0;
    int m_quietReports = 0;
    bool m_settingUp = true;
};

} // namespace merovox::media
