/*
 * Measures audio held in memory: one function runs a Goertzel filter to find how much of the
 * energy sits at a single frequency, the other gives the overall level.
 */
#include "goertzel.h"

#include <cmath>
#include <numbers>

namespace merovox::media::testing {

double toneShare(std::span<const float> samples, int sampleRate, double frequency) {
    if (samples.empty())
        return 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double previous = 0, beforePrevious = 0, energy = 0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        energy += double(sample) * sample;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // Silence has no energy to divide by, so it counts as no tone.
    if (energy <= 1e-12)
        return 0;
    // A pure sine of N samples gives power N²A²/4 and energy NA²/2.
    return power / (energy * samples.size() / 2);
}

double rms(std::span<const float> samples) {
    if (samples.empty())
        return 0;
    double energy = 0;
    for (float sample : samples)
        energy += double(sample) * sample;
    return std::sqrt(energy / samples.size());
}

} // namespace merovox::media::testing
