#pragma once

#include "orderedmap.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace merovox {

// One entry of the company address book. Members are named by their JSON keys.
struct Contact {
    // Kinds of entry (`shared`).
    static constexpr qint64 kNotShared = 0;
    static constexpr qint64 kShared = 1;
    static constexpr qint64 kExtension = 3;

    std::optional<qint64> id;
    std::optional<QString> first_name;
    std::optional<QString> last_name;
    std::optional<QString> company_name;
    std::optional<qint64> shared;
    std::optional<QString> phone_number;
    std::optional<QString> owner_id;

    // Fails for the whole record when a value has another JSON type than its key's.
    static std::optional<Contact> fromJson(const QJsonObject& json, QString* error = nullptr);
    static std::optional<Contact> fromJson(const QVariantMap& map, QString* error = nullptr);

    OrderedMap toJson() const;

    friend bool operator==(const Contact&, const Contact&) = default;
};

// "first last", an absent part counting as the empty text.
QString contactDisplayName(const Contact& contact);

} // namespace merovox
