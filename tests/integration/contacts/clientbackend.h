/*
 * Lets the contact editor and the bulk import run against a test's signed-in client through the
 * ContactsBackend interface. Each override passes its arguments on unchanged and returns the
 * service's own future, so results, failures and timing are those of the real requests.
 */
#pragma once

#include "accountfixture.h"
#include "contacts/contactsbackend.h"

// The contact pages' operations through a test's own client of the account service.
class ClientBackend : public merovox::ContactsBackend {
public:
    explicit ClientBackend(ClientSide& client)
        : m_client(client) {}

    QFuture<bool> addContact(const QString& firstName, const QString& lastName, const QString& phoneNumber,
                             const QString& companyName, int shared) override {
        return m_client.service().addContacts(firstName, lastName, phoneNumber, companyName, shared);
    }
    QFuture<bool> updateContact(const QString& firstName, const QString& lastName, const QString& phoneNumber,
                                const QString& companyName, const QString& contactId,
                                const QString& shared) override {
        return m_client.service().updateContact(firstName, lastName, phoneNumber, companyName, contactId,
                                                shared);
    }
    QFuture<bool> deleteContact(const QString& contactId) override {
        return m_client.service().deleteContacts(contactId);
    }
    QFuture<bool> uploadContacts(const QString& filePath) override {
        return m_client.service().uploadContacts(filePath);
    }

private:
    // Borrowed, not owned: the client has to outlive this object, so the tests reset the backend
    // before they reset the client.
    ClientSide& m_client;
};
