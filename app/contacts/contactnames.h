#pragma once

#include "core/contact.h"
#include "core/contactbook.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace merovox {

// The name of the contact that has a phone number, for the history and the call screen: the first contact
// whose number is exactly the one asked for (no trimming, no removal of separators) gives its first name,
// a space and its last name.
class ContactNames {
public:
    // The first contact whose number is exactly the one given, from wherever the contacts are kept.
    using Lookup = std::function<std::optional<Contact>(const QString& phoneNumber)>;

    ContactNames() = default;
    explicit ContactNames(const QList<Contact>& contacts);
    explicit ContactNames(SharedContactBook book);
    explicit ContactNames(Lookup lookup);

    std::optional<QString> nameFor(const QString& phoneNumber) const;
    bool hasContact(const QString& phoneNumber) const { return nameFor(phoneNumber).has_value(); }

private:
    SharedContactBook m_book = std::make_shared<const ContactBook>();
    Lookup m_lookup;
};

} // namespace merovox
