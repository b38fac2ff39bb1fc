#include "backoff.h"

#include <QRandomGenerator>
#include <cmath>

namespace merovox::sipua {

ReconnectBackoff::ReconnectBackoff(RandomSource random)
    : m_random(random ? std::move(random)
                      : RandomSource([] { return QRandomGenerator::global()->generateDouble(); })) {}

qint64 ReconnectBackoff::nextDelayMs() {
    ++m_attempt;
    return delayMs(m_attempt, m_random());
}

qint64 ReconnectBackoff::delayMs(int attempt, double random) {
    // 2^n grows past the upper bound quickly; cap the exponent so the product stays finite.
    const double scaled = random * std::ldexp(1.0, qMin(attempt, 16)) + 1.0;
    const qint64 seconds = qBound(qint64(kMinSeconds), qint64(std::floor(scaled)), qint64(kMaxSeconds));
    return seconds * 1000;
}

} // namespace merovox::sipua
