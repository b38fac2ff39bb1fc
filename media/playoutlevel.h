#pragma once

#include <cstdint>
#include <limits>

namespace merovox::media {

// How full a call's playback buffer in the sound server is kept. Packets arrive one frame at a time, so the
// level rises by a frame at each write and falls steadily in between; the buffer starts playing when it holds
// a frame plus the jitter margin, which leaves the margin in it just before the next packet is due.
//
// The level is read just after some writes, and the lowest of the last few readings judged:
// - more than a few milliseconds above the margin (a burst of packets, or a start that left more than the
//   margin in it): the next frames are cut by the excess, since every millisecond of it is one of delay;
// - a little above or below it (the device's clock and the far end's differ, typically by tens of ppm):
//   until the next judgement, one sample is left out of, or repeated at the end of, every frame, which
//   follows a drift of up to ~1,000 ppm without a sound;
// - within a nudge of it: nothing.
//
// The stream starts playing once a frame plus the margin is in it, at its opening and after every underflow.
// Packets that come together just then (those that queued while the call was set up) would leave more than
// that in it until the first judgement, seconds later: during the first frames the level is reckoned from
// what was written and the time since playing started, and an excess is cut from the next frame at once.
class PlayoutLevel {
public:
    static constexpr int ReadingsPerJudgement = 4;
    static constexpr double NudgeMs = 2;
    // An excess above this is cut at once; a nudge would take it off at 1 ms in 20 s.
    static constexpr double CutAboveMs = 4;
    // A pause longer than this between packets is the far end not sending (hold, a lost connection), not
    // jitter: an underflow across it is no sign that the margin is too small.
    static constexpr double PauseMs = 200;
    // Frames after a start whose level is reckoned rather than read.
    static constexpr int StartFrames = 5;

    // What to do to the next frame: drop `dropMs` from its start, and leave out (-1) or repeat (+1) its last
    // sample.
    struct Adjustment {
        double dropMs = 0;
        int extraSamples = 0;
        bool operator==(const Adjustment&) const = default;
    };

    void setMarginMs(double margin) { m_margin = margin; }
    double marginMs() const { return m_margin; }

    // The level read just after a frame of `frameMs` went in.
    void levelAfterWrite(double queuedMs, double frameMs);
    // The server ran out of audio; the next write tells whether packets were still coming.
    void underflowed();
    // Before a frame is written, `sincePreviousMs` after the last one.
    Adjustment beforeWrite(double frameMs, double sincePreviousMs);
    // Underflows while packets kept coming, since the call began.
    std::uint64_t underflows() const { return m_underflows; }

private:
    void forgetReadings();
    void restart();
    // How much to cut from a frame written `sincePreviousMs` after the one before, during the start.
    double startExcess(double frameMs, double sincePreviousMs);

    double m_margin = 20;
    // The lowest level just before a write among the readings since the last judgement.
    double m_lowestBeforeWrite = std::numeric_limits<double>::infinity();
    int m_readings = 0;
    double m_excess = 0;
    int m_nudge = 0;
    bool m_underflowPending = false;
    // The start: frames left to reckon, whether the stream plays yet, and the level reckoned.
    int m_startFramesLeft = StartFrames;
    bool m_playing = false;
    double m_reckonedMs = 0;
    std::uint64_t m_underflows = 0;
};

} // namespace merovox::media
