#include "contactnames.h"

namespace merovox {

QString contactDisplayName(const Contact& contact) {
    return contact.first_name.value_or(QString()) + QLatin1Char(' ') + contact.last_name.value_or(QString());
}

ContactNames::ContactNames(const QList<Contact>& contacts)
    : m_book(std::make_shared<const ContactBook>(contacts)) {}

ContactNames::ContactNames(SharedContactBook book)
    : m_book(std::move(book)) {}

std::optional<QString> ContactNames::nameFor(const QString& phoneNumber) const {
    return m_book->nameFor(phoneNumber);
}

} // namespace merovox
