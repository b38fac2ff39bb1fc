#pragma once

#include <QtCore/QMetaType>
#include <optional>

namespace merovox::media {

// Quality figures of a call's audio as RTCP reports them; absent until the first reports arrive.
struct CallStats {
    std::optional<double> roundTripTimeMs;
    std::optional<double> jitterMs;
    std::optional<qint64> packetsLost;
    std::optional<quint64> packetsReceived;
};

} // namespace merovox::media

Q_DECLARE_METATYPE(merovox::media::CallStats)
