#pragma once

#include "orderedmap.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace merovox {

// The signed-in account: the login answer's `data` object plus the e-mail address and password typed at
// sign-in. Members are named by their JSON keys.
struct User {
    std::optional<QString> username;
    std::optional<QString> realm;
    std::optional<qint64> server_id;
    std::optional<QString> server_url;
    std::optional<QString> server_failover;
    std::optional<QString> company_name;
    std::optional<QString> lang;
    std::optional<QString> token;
    std::optional<qint64> member_id;
    std::optional<QString> member_first_name;
    std::optional<QString> member_last_name;
    std::optional<QString> full_name;
    std::optional<QString> password;
    std::optional<QString> email;
    std::optional<QString> kz_company_uuid;
    std::optional<QString> kz_device_uuid;

    // Fails for the whole record when a value has another JSON type than its key's; `error` then names
    // the key. Keys the record does not know are dropped.
    static std::optional<User> fromJson(const QJsonObject& json, QString* error = nullptr);
    static std::optional<User> fromJson(const QVariantMap& map, QString* error = nullptr);

    // Every key in the record's order, absent members as null.
    OrderedMap toJson() const;

    friend bool operator==(const User&, const User&) = default;
};

} // namespace merovox
