#pragma once

#include <cstdint>
#include <deque>

namespace merovox::media {

// How full a call's playback buffer in the sound server is kept. Packets arrive one frame at a time, so the
// level rises by a frame at each write and falls steadily in between; the buffer starts playing when it holds
// a frame plus the jitter margin, which leaves the margin in it just before the next packet is due.
//
// After a burst of packets, or when the device plays slower than the far end sends, the level stays higher
// than that. The level is read just after some writes; when the lowest of the last few readings shows more
// than half a frame above the margin, the next frame is cut by the excess.
class PlayoutLevel {
public:
    static constexpr int ReadingsPerJudgement = 4;
    // A pause longer than this between packets is the far end not sending (hold, a lost connection), not
    // jitter: an underflow across it is no sign that the margin is too small.
    static constexpr double PauseMs = 200;

    void setMarginMs(double margin) { m_margin = margin; }
    double marginMs() const { return m_margin; }

    // The level read just after a frame of `frameMs` went in.
    void levelAfterWrite(double queuedMs, double frameMs);
    // The server ran out of audio; the next write tells whether packets were still coming.
    void underflowed();
    // Before a frame is written, `sincePreviousMs` after the last one: how many ms to drop from its start.
    double beforeWrite(double frameMs, double sincePreviousMs);
    // Underflows while packets kept coming, since the call began.
    std::uint64_t underflows() const { return m_underflows; }

private:
    double m_margin = 20;
    std::deque<double> m_lowestBeforeWrite;
    double m_excess = 0;
    bool m_underflowPending = false;
    std::uint64_t m_underflows = 0;
};

} // namespace merovox::media
