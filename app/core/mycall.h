#pragma once

#include "instant.h"
#include "orderedmap.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace merovox {

// One entry of the local call history. Members are named by their JSON keys.
struct MyCall {
    // Outcome codes (`call_status`).
    static constexpr qint64 kIncomingFailed = 1;
    static constexpr qint64 kOutgoing = 2;
    static constexpr qint64 kAnswered = 3;
    static constexpr qint64 kDoNotDisturb = 5;
    static constexpr qint64 kCancelled = 6;

    std::optional<QString> id; // member id of the account that owns the entry, as decimal text
    std::optional<QString> full_name;
    std::optional<QString> phone_number;
    std::optional<qint64> call_status;
    std::optional<Instant> time;

    // `time` must be a date-time value (Instant, or a QDateTime), not a text.
    static std::optional<MyCall> fromJson(const QVariantMap& map, QString* error = nullptr);

    // `time` is written as an Instant value.
    OrderedMap toJson() const;

    friend bool operator==(const MyCall&, const MyCall&) = default;
};

} // namespace merovox
