#pragma once

#include "contacts/contactsbackend.h"

#include <QObject>
#include <QVariantList>

namespace merovox::testing {

// Records what the contact pages ask the account service and answers each request on the next turn of
// the event loop: with `answer`, or, when `fails` is set, with an error instead of a result. QML sees it
// as `fakeAccount`.
class FakeContactsBackend : public QObject, public ContactsBackend {
    Q_OBJECT
    Q_PROPERTY(bool answer MEMBER answer)
    Q_PROPERTY(bool fails MEMBER fails)
    Q_PROPERTY(QVariantList requests MEMBER requests NOTIFY requestsChanged)

public:
    bool answer = true;
    bool fails = false;
    // One list per request: the operation's name, then its arguments in order.
    QVariantList requests;

    Q_INVOKABLE void reset();

    QFuture<bool> addContact(const QString& firstName, const QString& lastName, const QString& phoneNumber,
                             const QString& companyName, int shared) override;
    QFuture<bool> updateContact(const QString& firstName, const QString& lastName, const QString& phoneNumber,
                                const QString& companyName, const QString& contactId,
                                const QString& shared) override;
    QFuture<bool> deleteContact(const QString& contactId) override;
    QFuture<bool> uploadContacts(const QString& filePath) override;

signals:
    void requestsChanged();

private:
    QFuture<bool> request(QVariantList request);
};

} // namespace merovox::testing
