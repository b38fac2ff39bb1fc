#pragma once

#include "core/contact.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace merovox {

// What the dialer says under the number: the name of the cached contact whose phone number is exactly the
// number, or the offer to add the number to the contacts.
class DialerContactMatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showAddToContacts READ showAddToContacts NOTIFY changed)
    Q_PROPERTY(QString matchedContactName READ matchedContactName NOTIFY changed)

public:
    // The first cached contact whose phone number is exactly the one given.
    using ContactSource = std::function<std::optional<Contact>(const QString& phoneNumber)>;

    // Over the contact cache of the process's boxes.
    explicit DialerContactMatch(QObject* parent = nullptr);
    DialerContactMatch(ContactSource contacts, QObject* parent = nullptr);

    bool showAddToContacts() const { return m_showAddToContacts; }
    QString matchedContactName() const { return m_matchedContactName; }

    // Looks `number` up in the cache as it is, character for character; the first contact in cache order
    // wins.
    Q_INVOKABLE void check(const QString& number);

signals:
    void changed();

private:
    ContactSource m_contacts;
    bool m_showAddToContacts = false;
    QString m_matchedContactName;
};

} // namespace merovox
