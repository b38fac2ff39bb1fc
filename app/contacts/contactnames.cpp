/*
 * Answers name lookups from a shared book or through a caller's function, whichever the
 * constructor stored.
 */
#include "contactnames.h"

namespace merovox {

ContactNames::ContactNames(const QList<Contact>& contacts)
    : m_book(std::make_shared<const ContactBook>(contacts)) {}

ContactNames::ContactNames(SharedContactBook book)
    : m_book(std::move(book)) {}

ContactNames::ContactNames(Lookup lookup)
    : m_lookup(std::move(lookup)) {}

std::optional<QString> ContactNames::nameFor(const QString& phoneNumber) const {
    // A given function takes precedence; m_book is then still its empty default.
    if (m_lookup) {
        const std::optional<Contact> contact = m_lookup(phoneNumber);
        return contact ? std::optional(contactDisplayName(*contact)) : std::nullopt;
    }
    return m_book->nameFor(phoneNumber);
}

} // namespace merovox
