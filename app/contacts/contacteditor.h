#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace merovox {

class ContactsBackend;

// The logic of the contact editor pages. A new editor creates a contact; after `edit(contact)` it changes
// or deletes that one. Saving needs a first name and a phone number (white space alone counts as empty):
// a missing one switches its "Required" mark on, and marks stay on until the page is left. The texts are
// sent as typed. A refused or failed request changes nothing and shows nothing.
class ContactEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString firstName MEMBER m_firstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName MEMBER m_lastName NOTIFY lastNameChanged)
    Q_PROPERTY(QString companyName MEMBER m_companyName NOTIFY companyNameChanged)
    Q_PROPERTY(QString phoneNumber MEMBER m_phoneNumber NOTIFY phoneNumberChanged)
    Q_PROPERTY(bool shared MEMBER m_shared NOTIFY sharedChanged)
    Q_PROPERTY(bool firstNameRequired READ firstNameRequired NOTIFY requiredChanged)
    Q_PROPERTY(bool phoneNumberRequired READ phoneNumberRequired NOTIFY requiredChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)

public:
    explicit ContactEditor(QObject* parent = nullptr);
    ContactEditor(ContactsBackend& backend, QObject* parent = nullptr);

    bool firstNameRequired() const { return m_firstNameRequired; }
    bool phoneNumberRequired() const { return m_phoneNumberRequired; }
    bool editing() const { return !m_contactId.isEmpty(); }

    // Fills the fields from a contact's JSON map; the switch is on only for a contact shared with the team.
    Q_INVOKABLE void edit(const QVariantMap& contact);
    // Checks the required fields, then adds the contact or updates the edited one. False when a mark
    // stopped it; the answer comes later as `saved`.
    Q_INVOKABLE bool save();
    // Deletes the edited contact; the answer comes as `removed`.
    Q_INVOKABLE void remove();

signals:
    void firstNameChanged();
    void lastNameChanged();
    void companyNameChanged();
    void phoneNumberChanged();
    void sharedChanged();
    void requiredChanged();
    void editingChanged();
    // The service accepted the change.
    void saved();
    void removed();

private:
    bool checkRequired();
    void whenAccepted(QFuture<bool> request, void (ContactEditor::*signal)());

    ContactsBackend& m_backend;
    QString m_firstName;
    QString m_lastName;
    QString m_companyName;
    QString m_phoneNumber;
    bool m_shared = false;
    bool m_firstNameRequired = false;
    bool m_phoneNumberRequired = false;
    QString m_contactId;
};

} // namespace merovox
