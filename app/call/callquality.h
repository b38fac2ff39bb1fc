#pragma once

#include <QString>

namespace merovox {

// A call's audio as the network delivers it: round-trip time and jitter in milliseconds, and the share of
// the far end's packets lost, in percent.
struct CallQualityFigures {
    double roundTripMs = 0;
    double jitterMs = 0;
    double lossPercent = 0;
};

enum class CallQualityLevel { Good, Fair, Poor };

// The transmission rating R (0-100) of ITU-T G.107's E-model, simplified: delay impairment after Cole and
// Rosenbluth, packet-loss impairment with G.113's figures for a codec that conceals lost packets.
double callRating(const CallQualityFigures& figures);
// Good from R 80 ("users satisfied" in ITU-T G.109, MOS about 4.0), fair from R 60, poor below.
CallQualityLevel callQualityLevel(const CallQualityFigures& figures);

// "good", "fair" or "poor".
QString callQualityWord(CallQualityLevel level);
// "Call quality good: 20 ms round trip, 0 % loss".
QString callQualityName(CallQualityLevel level, const CallQualityFigures& figures);
// "20 ms round trip, 3 ms jitter, 0 % loss".
QString callQualityDetails(const CallQualityFigures& figures);

} // namespace merovox
