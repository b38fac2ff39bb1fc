#pragma once

#include <QFuture>
#include <QString>

namespace merovox {

// The account service's address-book operations that the contact pages start. Each answers true when the
// service accepted the change. The program's own goes through UserService with the stored token; tests of
// the pages put a stand-in in its place.
class ContactsBackend {
public:
    virtual ~ContactsBackend() = default;

    virtual QFuture<bool> addContact(const QString& firstName, const QString& lastName,
                                     const QString& phoneNumber, const QString& companyName, int shared) = 0;
    virtual QFuture<bool> updateContact(const QString& firstName, const QString& lastName,
                                        const QString& phoneNumber, const QString& companyName,
                                        const QString& contactId, const QString& shared) = 0;
    virtual QFuture<bool> deleteContact(const QString& contactId) = 0;
    virtual QFuture<bool> uploadContacts(const QString& filePath) = 0;

    // The backend the pages use: the installed one, else the account service.
    static ContactsBackend& current();
    // Puts `backend` in place of the account service (tests); nullptr puts the account service back.
    static void install(ContactsBackend* backend);
};

} // namespace merovox
