/*
 * Decides which backend the contact pages talk to and supplies the default one, which forwards
 * each operation to UserService. current() prefers the installed backend and otherwise returns a
 * single shared default.
 */
#include "contactsbackend.h"

#include "account/userservice.h"

namespace merovox {
namespace {

// Keeps no state of its own: each call goes through a new UserService, so one instance can serve
// all pages.
class AccountServiceBackend : public ContactsBackend {
public:
    QFuture<bool> addContact(const QString& firstName, const QString& lastName, const QString& phoneNumber,
                             const QString& companyName, int shared) override {
        return UserService().addContacts(firstName, lastName, phoneNumber, companyName, shared);
    }
    QFuture<bool> updateContact(const QString& firstName, const QString& lastName, const QString& phoneNumber,
                                const QString& companyName, const QString& contactId,
                                const QString& shared) override {
        return UserService().updateContact(firstName, lastName, phoneNumber, companyName, contactId, shared);
    }
    QFuture<bool> deleteContact(const QString& contactId) override {
        return UserService().deleteContacts(contactId);
    }
    QFuture<bool> uploadContacts(const QString& filePath) override {
        return UserService().uploadContacts(filePath);
    }
};

// Not owned: whoever installs a backend must keep it alive while it is installed or still
// referenced by a page object.
ContactsBackend* installed = nullptr;

} // namespace

// BulkImport and ContactEditor keep the reference they get at construction, so install() must come
// before they are created; objects that already exist stay with their old backend.
ContactsBackend& ContactsBackend::current() {
    static AccountServiceBackend accountService;
    return installed ? *installed : accountService;
}

void ContactsBackend::install(ContactsBackend* backend) {
    installed = backend;
}

} // namespace merovox
