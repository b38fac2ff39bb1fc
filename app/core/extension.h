#pragma once

#include "contact.h"
#include "orderedmap.h"

#include <QList>
#include <QString>
#include <optional>

namespace merovox {

// A member of the company PBX, offered as a transfer target; built from the kind-3 contacts.
struct Extension {
    std::optional<qint64> member_id;
    std::optional<QString> member_name;
    std::optional<QString> lastName;
    // The extension's digits as the address book has them, leading zeros included: "0201" and "201" are
    // different lines. This is what a transfer dials and what the screens show.
    QString member_extension;

    // Only a contact of kind 3 whose phone number is all decimal digits makes an extension.
    static std::optional<Extension> fromContact(const Contact& contact);
    // The extensions among `contacts`, in their order; contacts that cannot be one are skipped.
    static QList<Extension> fromContacts(const QList<Contact>& contacts);

    // `member_id`, `member_name`, `member_extension` (its digits as text); the last name is not written.
    OrderedMap toJson() const;

    friend bool operator==(const Extension&, const Extension&) = default;
};

} // namespace merovox
