/*
 * Converts the account record between JSON-style maps and the User struct. Both fromJson overloads
 * end in the QVariantMap one, which reads key by key through a single reader and judges the
 * outcome once, so a caller gets a whole record or none. toJson writes the same sixteen keys back.
 * A new member needs a line in both directions, or it is lost on a round trip.
 */
#include "user.h"

#include "fieldreader.h"

namespace merovox {

std::optional<User> User::fromJson(const QJsonObject& json, QString* error) {
    return fromJson(json.toVariantMap(), error);
}

std::optional<User> User::fromJson(const QVariantMap& map, QString* error) {
    FieldReader read(map, QStringLiteral("User"));
    User user;
    user.username = read.text(QStringLiteral("username"));
    user.realm = read.text(QStringLiteral("realm"));
    user.server_id = read.number(QStringLiteral("server_id"));
    user.server_url = read.text(QStringLiteral("server_url"));
    user.server_failover = read.text(QStringLiteral("server_failover"));
    user.company_name = read.text(QStringLiteral("company_name"));
    user.lang = read.text(QStringLiteral("lang"));
    user.token = read.text(QStringLiteral("token"));
    user.member_id = read.number(QStringLiteral("member_id"));
    user.member_first_name = read.text(QStringLiteral("member_first_name"));
    user.member_last_name = read.text(QStringLiteral("member_last_name"));
    user.full_name = read.text(QStringLiteral("full_name"));
    user.password = read.text(QStringLiteral("password"));
    user.email = read.text(QStringLiteral("email"));
    user.kz_company_uuid = read.text(QStringLiteral("kz_company_uuid"));
    user.kz_device_uuid = read.text(QStringLiteral("kz_device_uuid"));
    // The reader carries its failure state across all the reads above, so this one check covers
    // them; a partly filled user is dropped here.
    if (!read.ok()) {
        // The error text is optional for the caller and is left untouched on success.
        if (error)
            *error = read.error();
        return std::nullopt;
    }
    return user;
}

// The password and token come out as plain text like the other members, so a caller that saves the
// result has to null them itself.
OrderedMap User::toJson() const {
    return {
        {QStringLiteral("username"), nullable(username)},
        {QStringLiteral("realm"), nullable(realm)},
        {QStringLiteral("server_id"), nullable(server_id)},
        {QStringLiteral("server_url"), nullable(server_url)},
        {QStringLiteral("server_failover"), nullable(server_failover)},
        {QStringLiteral("company_name"), nullable(company_name)},
        {QStringLiteral("lang"), nullable(lang)},
        {QStringLiteral("token"), nullable(token)},
        {QStringLiteral("member_id"), nullable(member_id)},
        {QStringLiteral("member_first_name"), nullable(member_first_name)},
        {QStringLiteral("member_last_name"), nullable(member_last_name)},
        {QStringLiteral("full_name"), nullable(full_name)},
        {QStringLiteral("password"), nullable(password)},
        {QStringLiteral("email"), nullable(email)},
        {QStringLiteral("kz_company_uuid"), nullable(kz_company_uuid)},
        {QStringLiteral("kz_device_uuid"), nullable(kz_device_uuid)},
    };
}

} // namespace merovox
