/*
 * Holds the fields of one contact form and turns them into add, update or delete requests. The
 * contact id decides which: edit sets it, and while it is empty save adds a contact and remove
 * does nothing. Requests finish later, and whenAccepted turns a positive answer into the matching
 * signal.
 */
#include "contacteditor.h"

#include "contactsbackend.h"
#include "core/contact.h"
#include "core/logcategories.h"
#include "core/whenfinished.h"


namespace merovox {

ContactEditor::ContactEditor(QObject* parent)
    : ContactEditor(ContactsBackend::current(), parent) {}

ContactEditor::ContactEditor(ContactsBackend& backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend) {}

void ContactEditor::edit(const QVariantMap& map) {
    // A map that gives no contact counts as an empty one: the fields are cleared, and with no id
    // the next save adds.
    const Contact contact = Contact::fromJson(map).value_or(Contact());
    m_firstName = contact.first_name.value_or(QString());
    m_lastName = contact.last_name.value_or(QString());
    m_companyName = contact.company_name.value_or(QString());
    m_phoneNumber = contact.phone_number.value_or(QString());
    m_shared = contact.shared == Contact::kShared;
    m_contactId = contact.id ? QString::number(*contact.id) : QString();
    // Signals start only when all fields are set, so a handler that reads several of them sees one
    // contact, not a mix of two.
    emit firstNameChanged();
    emit lastNameChanged();
    emit companyNameChanged();
    emit phoneNumberChanged();
    emit sharedChanged();
    emit editingChanged();
}

bool ContactEditor::checkRequired() {
    const bool firstNameMissing = m_firstName.trimmed().isEmpty();
    const bool phoneNumberMissing = m_phoneNumber.trimmed().isEmpty();
    if (!firstNameMissing && !phoneNumberMissing)
        return true;
    // Marks are only ever switched on.
    m_firstNameRequired = m_firstNameRequired || firstNameMissing;
    m_phoneNumberRequired = m_phoneNumberRequired || phoneNumberMissing;
    // After a first try with both fields empty, a second with only the name filled in still shows
    // both marks.
    emit requiredChanged();
    return false;
}

bool ContactEditor::save() {
    if (!checkRequired())
        return false;
    if (editing()) {
        whenAccepted(m_backend.updateContact(m_firstName, m_lastName, m_phoneNumber, m_companyName,
                                             m_contactId,
                                             m_shared ? QStringLiteral("1") : QStringLiteral("0")),
                     &ContactEditor::saved);
    } else {
        whenAccepted(m_backend.addContact(m_firstName, m_lastName, m_phoneNumber, m_companyName,
                                          m_shared ? int(Contact::kShared) : int(Contact::kNotShared)),
                     &ContactEditor::saved);
    }
    return true;
}

void ContactEditor::remove() {
    if (editing())
        whenAccepted(m_backend.deleteContact(m_contactId), &ContactEditor::removed);
}

// The signal comes as a member pointer so that save and remove share one handler: true emits it,
// false does nothing, and an exception rethrown by result() is only logged.
void ContactEditor::whenAccepted(QFuture<bool> request, void (ContactEditor::*signal)()) {
    whenFinished(request, this, [this, signal](QFuture<bool> done) {
        try {
            if (done.result())
                emit(this->*signal)();
        } catch (const std::exception& failure) {
            qCDebug(lcContacts) << "contact change failed:" << failure.what();
        } catch (...) {
            qCDebug(lcContacts) << "contact change failed";
        }
    });
}

} // namespace merovox
