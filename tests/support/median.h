#pragma once

#include <algorithm>

namespace merovox::testing {

// The median of the samples (the mean of the middle two for an even count); the samples must not be empty.
template <typename Samples> double median(Samples samples) {
    std::sort(samples.begin(), samples.end());
    const auto middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

} // namespace merovox::testing
