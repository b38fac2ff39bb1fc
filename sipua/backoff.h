#pragma once

#include <QtGlobal>
#include <functional>

namespace merovox::sipua {

// Waiting times between reconnection attempts: attempt n (from 1) waits floor(r * 2^n + 1) seconds, r random
// in [0, 1), clamped to 2..30 seconds. A successful connection resets the count.
class ReconnectBackoff {
public:
    using RandomSource = std::function<double()>; // uniform in [0, 1)

    explicit ReconnectBackoff(RandomSource random = {});

    // Counts one more attempt and returns how long to wait before it, in milliseconds.
    qint64 nextDelayMs();
    void reset() { m_attempt = 0; }
    int attempt() const { return m_attempt; }

    static qint64 delayMs(int attempt, double random);

    static constexpr int kMinSeconds = 2;
    static constexpr int kMaxSeconds = 30;

private:
    RandomSource m_random;
    int m_attempt = 0;
};

} // namespace merovox::sipua
