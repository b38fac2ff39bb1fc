#include "extension.h"

#include <algorithm>

namespace merovox {

namespace {

std::optional<qint64> decimalWholeNumber(const QString& text) {
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace

std::optional<Extension> Extension::fromContact(const Contact& contact) {
    if (contact.shared != Contact::kExtension || !contact.phone_number)
        return std::nullopt;
    const auto number = decimalWholeNumber(*contact.phone_number);
    if (!number)
        return std::nullopt;
    return Extension{contact.id, contact.first_name, contact.last_name, *number};
}

QList<Extension> Extension::fromContacts(const QList<Contact>& contacts) {
    QList<Extension> extensions;
    for (const Contact& contact : contacts) {
        if (auto extension = fromContact(contact))
            extensions.append(*extension);
    }
    return extensions;
}

OrderedMap Extension::toJson() const {
    return {
        {QStringLiteral("member_id"), nullable(member_id)},
        {QStringLiteral("member_name"), nullable(member_name)},
        {QStringLiteral("member_extension"), member_extension},
    };
}

} // namespace merovox
