#pragma once

#include "core/contact.h"

#include <QString>
#include <QStringView>

namespace merovox {

// The search text as the contacts page applies it: without surrounding white space, in lower case. Empty
// means that no search is active.
QString contactSearchQuery(const QString& text);

// What the contacts search looks in, prepared once per contact so that a keystroke only compares. A query
// matches when it occurs as one piece in the full name ("first last", lower case), in the phone number as
// stored (no case folding) or in the company name (lower case). The query is not split into words: "ann sm"
// finds Ann Smith, "smith ann" does not.
class ContactSearchKeys {
public:
    explicit ContactSearchKeys(const Contact& contact);

    bool matches(QStringView query) const;

private:
    QString m_fullName;
    QString m_phoneNumber;
    QString m_companyName;
};

} // namespace merovox
