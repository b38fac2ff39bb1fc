/*
 * Builds a hash from phone number to display name once, so that later lookups need no walk through
 * the contacts. It is a snapshot: changed contacts need a new object.
 */
#include "contactnames.h"

namespace merovox {

QString contactDisplayName(const Contact& contact) {
    // The space is there even when a part is missing: "Ann" without a last name gives "Ann ".
    return contact.first_name.value_or(QString()) + QLatin1Char(' ') + contact.last_name.value_or(QString());
}

ContactNames::ContactNames(const QList<Contact>& contacts) {
    m_names.reserve(contacts.size());
    for (const Contact& contact : contacts) {
        // insert() would replace an earlier entry, so this test is what lets the first contact
        // with a number win.
        if (contact.phone_number && !m_names.contains(*contact.phone_number))
            m_names.insert(*contact.phone_number, contactDisplayName(contact));
    }
}

std::optional<QString> ContactNames::nameFor(const QString& phoneNumber) const {
    const auto found = m_names.constFind(phoneNumber);
    return found == m_names.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace merovox
