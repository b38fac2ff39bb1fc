#include "callquality.h"

#include <algorithm>
#include <cmath>

namespace merovox {
namespace {

// G.107's default transmission rating with no impairment but the basic ones (R0 - Is).
constexpr double kBaseRating = 93.2;
// Delay that every packet carries besides the network: one 20 ms frame of packetisation.
constexpr double kPacketisationMs = 20;
// G.113 Appendix I for G.711 with packet-loss concealment: no impairment of its own, robustness 25.1.
constexpr double kCodecImpairment = 0;
constexpr double kLossRobustness = 25.1;

constexpr double kGoodRating = 80;
constexpr double kFairRating = 60;

QString wholeNumber(double value) {
    return QString::number(std::lround(std::max(0.0, value)));
}

} // namespace

double callRating(const CallQualityFigures& figures) {
    // One way: half the round trip, plus a jitter buffer twice the jitter deep, plus packetisation.
    const double delay = figures.roundTripMs / 2 + 2 * figures.jitterMs + kPacketisationMs;
    const double delayImpairment = 0.024 * delay + (delay > 177.3 ? 0.11 * (delay - 177.3) : 0);
    const double loss = std::clamp(figures.lossPercent, 0.0, 100.0);
    const double lossImpairment = kCodecImpairment + (95 - kCodecImpairment) * loss / (loss + kLossRobustness);
    return std::clamp(kBaseRating - delayImpairment - lossImpairment, 0.0, 100.0);
}

CallQualityLevel callQualityLevel(const CallQualityFigures& figures) {
    const double rating = callRating(figures);
    if (rating >= kGoodRating)
        return CallQualityLevel::Good;
    if (rating >= kFairRating)
        return CallQualityLevel::Fair;
    return CallQualityLevel::Poor;
}

QString callQualityWord(CallQualityLevel level) {
    switch (level) {
    case CallQualityLevel::Good:
        return QStringLiteral("good");
    case CallQualityLevel::Fair:
        return QStringLiteral("fair");
    case CallQualityLevel::Poor:
        break;
    }
    return QStringLiteral("poor");
}

QString callQualityName(CallQualityLevel level, const CallQualityFigures& figures) {
    return QStringLiteral("Call quality %1: %2 ms round trip, %3 % loss")
        .arg(callQualityWord(level), wholeNumber(figures.roundTripMs), wholeNumber(figures.lossPercent));
}

QString callQualityDetails(const CallQualityFigures& figures) {
    return QStringLiteral("%1 ms round trip, %2 ms jitter, %3 % loss")
        .arg(wholeNumber(figures.roundTripMs), wholeNumber(figures.jitterMs), wholeNumber(figures.lossPercent));
}

} // namespace merovox
