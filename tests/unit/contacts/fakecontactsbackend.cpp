/*
 * Turns each contact operation into a list and passes it to one shared request path, which records
 * it at once and returns a future that is still open. A zero timer settles that future later, so
 * callers can look at the state in between. The outcome is fixed when the request is made, so
 * `answer` and `fails` must be set before the call.
 */
#include "fakecontactsbackend.h"

#include <QException>
#include <QPromise>
#include <QTimer>
#include <memory>

namespace merovox::testing {

// Answers already on their way are not cancelled; they still arrive with the outcome they were
// given.
void FakeContactsBackend::reset() {
    answer = true;
    fails = false;
    requests.clear();
    emit requestsChanged();
}

QFuture<bool> FakeContactsBackend::request(QVariantList request) {
    // Wrapped in a QVariant, the list becomes one entry; appended bare, its items would be spliced
    // into `requests`.
    requests.append(QVariant(request));
    emit requestsChanged();
    // The timer's lambda shares ownership, since the promise must outlive this call: one destroyed
    // unfinished cancels its future.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QTimer::singleShot(0, this, [promise, answer = answer, fails = fails] {
        if (fails)
            promise->setException(QException());
        else
            promise->addResult(answer);
        promise->finish();
    });
    return promise->future();
}

QFuture<bool> FakeContactsBackend::addContact(const QString& firstName, const QString& lastName,
                                              const QString& phoneNumber, const QString& companyName,
                                              int shared) {
    return request({QStringLiteral("add"), firstName, lastName, phoneNumber, companyName, shared});
}

QFuture<bool> FakeContactsBackend::updateContact(const QString& firstName, const QString& lastName,
                                                 const QString& phoneNumber, const QString& companyName,
                                                 const QString& contactId, const QString& shared) {
    return request(
        {QStringLiteral("update"), firstName, lastName, phoneNumber, companyName, contactId, shared});
}

QFuture<bool> FakeContactsBackend::deleteContact(const QString& contactId) {
    return request({QStringLiteral("delete"), contactId});
}

QFuture<bool> FakeContactsBackend::uploadContacts(const QString& filePath) {
    return request({QStringLiteral("upload"), filePath});
}

} // namespace merovox::testing
