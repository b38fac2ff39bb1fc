#pragma once

#include <QtCore/QMetaType>
#include <optional>

namespace merovox::telephony {

// Quality figures of a call's audio as RTCP reports them; absent until the first reports arrive. Packet
// counts are totals since the call's media started.
struct CallStats {
    std::optional<double> roundTripTimeMs;
    std::optional<double> jitterMs;
    std::optional<qint64> packetsLost;
    std::optional<quint64> packetsReceived;
};

} // namespace merovox::telephony

Q_DECLARE_METATYPE(merovox::telephony::CallStats)
