/*
 * Looks a number up in a contact list fetched anew from the source function on every check. The
 * result is either a contact's name or the offer to add the number, never both, and one signal
 * announces the two together.
 */
#include "dialercontactmatch.h"

#include "contacts/contactnames.h"
#include "core/localstore.h"

namespace merovox {

DialerContactMatch::DialerContactMatch(QObject* parent)
    : DialerContactMatch([] { return LocalStore::instance().contacts(); }, parent) {}

DialerContactMatch::DialerContactMatch(ContactSource contacts, QObject* parent)
    : QObject(parent)
    , m_contacts(std::move(contacts)) {}

void DialerContactMatch::check(const QString& number) {
    const QList<Contact> contacts = m_contacts();
    const auto match = std::find_if(contacts.cbegin(), contacts.cend(), [&number](const Contact& contact) {
        // Contacts without a number are passed over.
        return contact.phone_number && *contact.phone_number == number;
    });
    if (match != contacts.cend()) {
        m_showAddToContacts = false;
        m_matchedContactName = contactDisplayName(*match);
    } else {
        // An empty field offers nothing to add.
        m_showAddToContacts = !number.isEmpty();
        m_matchedContactName.clear();
    }
    emit changed();
}

} // namespace merovox
