#include "contactsearch.h"

namespace merovox {

QString contactSearchQuery(const QString& text) {
    return text.trimmed().toLower();
}

ContactSearchKeys::ContactSearchKeys(const Contact& contact)
    : m_fullName(contact.first_name.value_or(QString()).toLower() + QLatin1Char(' ') +
                 contact.last_name.value_or(QString()).toLower())
    , m_phoneNumber(contact.phone_number.value_or(QString()))
    , m_companyName(contact.company_name.value_or(QString()).toLower()) {}

bool ContactSearchKeys::matches(QStringView query) const {
    // The last name on its own needs no look of its own: the full name ends with it.
    return m_fullName.contains(query) || m_phoneNumber.contains(query) || m_companyName.contains(query);
}

} // namespace merovox
