#include "dialercontactmatch.h"

#include "contacts/contactnames.h"
#include "core/localstore.h"

namespace merovox {

DialerContactMatch::DialerContactMatch(QObject* parent)
    : DialerContactMatch(
          [](const QString& number) { return LocalStore::instance().contactWithNumber(number); }, parent) {}

DialerContactMatch::DialerContactMatch(ContactSource contacts, QObject* parent)
    : QObject(parent)
    , m_contacts(std::move(contacts)) {}

void DialerContactMatch::check(const QString& number) {
    if (const std::optional<Contact> match = m_contacts(number)) {
        m_showAddToContacts = false;
        m_matchedContactName = contactDisplayName(*match);
    } else {
        m_showAddToContacts = !number.isEmpty();
        m_matchedContactName.clear();
    }
    emit changed();
}

} // namespace merovox
