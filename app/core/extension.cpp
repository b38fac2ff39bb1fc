/*
 * Picks the PBX extensions out of address-book contacts and writes them as JSON; fromContact()
 * decides on a single contact, and fromContacts() collects those that pass.
 */
#include "extension.h"

#include <algorithm>

namespace merovox {

namespace {

bool isDecimalDigits(const QString& text) {
    // Compares with ASCII digits, since QChar::isDigit() would also accept digits of other
    // scripts. "0201" passes, "+201" does not.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<Extension> Extension::fromContact(const Contact& contact) {
    // An absent kind compares unequal to kExtension, so such a contact is turned down here too.
    if (contact.shared != Contact::kExtension || !contact.phone_number)
        return std::nullopt;
    if (!isDecimalDigits(*contact.phone_number))
        return std::nullopt;
    return Extension{contact.id, contact.first_name, contact.last_name, *contact.phone_number};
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
