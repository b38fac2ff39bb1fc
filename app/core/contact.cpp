/*
 * Converts address-book entries from and to their JSON keys and builds the display name. Both
 * fromJson overloads end in the map version, so JSON objects and variant maps pass the same
 * checks.
 */
#include "contact.h"

#include "fieldreader.h"

namespace merovox {

std::optional<Contact> Contact::fromJson(const QJsonObject& json, QString* error) {
    return fromJson(json.toVariantMap(), error);
}

std::optional<Contact> Contact::fromJson(const QVariantMap& map, QString* error) {
    FieldReader read(map, QStringLiteral("Contact"));
    Contact contact;
    contact.id = read.number(QStringLiteral("id"));
    contact.first_name = read.text(QStringLiteral("first_name"));
    contact.last_name = read.text(QStringLiteral("last_name"));
    contact.company_name = read.text(QStringLiteral("company_name"));
    contact.shared = read.number(QStringLiteral("shared"));
    contact.phone_number = read.text(QStringLiteral("phone_number"));
    contact.owner_id = read.text(QStringLiteral("owner_id"));
    // The reader is asked once, after all fields, so a single failed read discards the record.
    // `error` is optional and is left untouched on success.
    if (!read.ok()) {
        if (error)
            *error = read.error();
        return std::nullopt;
    }
    return contact;
}

QString contactDisplayName(const Contact& contact) {
    // The space is added even when a part is absent: "Ann" without a last name gives "Ann ", and a
    // contact without either gives a single space.
    return contact.first_name.value_or(QString()) + QLatin1Char(' ') + contact.last_name.value_or(QString());
}

OrderedMap Contact::toJson() const {
    return {
        {QStringLiteral("id"), nullable(id)},
        {QStringLiteral("first_name"), nullable(first_name)},
        {QStringLiteral("last_name"), nullable(last_name)},
        {QStringLiteral("company_name"), nullable(company_name)},
        {QStringLiteral("shared"), nullable(shared)},
        {QStringLiteral("phone_number"), nullable(phone_number)},
        {QStringLiteral("owner_id"), nullable(owner_id)},
    };
}

} // namespace merovox
