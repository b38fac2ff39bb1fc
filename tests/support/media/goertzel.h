#pragma once

#include <span>

namespace merovox::media::testing {

// Share of the signal's energy that lies at `frequency` (0 for silence, near 1 for a pure tone).
double toneShare(std::span<const float> samples, int sampleRate, double frequency);

// Root mean square of the samples.
double rms(std::span<const float> samples);

} // namespace merovox::media::testing
