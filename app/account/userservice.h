#pragma once

#include "accounthttp.h"
#include "core/contact.h"
#include "core/contactbook.h"
#include "servicefailure.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace merovox {

class LocalStore;
class Preferences;

// What the account API client works with: the preferences that hold the stored user, the contact cache and
// the connection.
struct AccountContext {
    Preferences& preferences;
    LocalStore& store;
    AccountHttp& http;
};

// The program's client of the account web API. Made afresh just before each call, with the stored token;
// holds nothing beyond that call. Every operation completes on the calling thread's event loop; a future
// that ends with a ServiceFailure is a call that failed without a result (the network, a body that is not
// the expected JSON, no stored user where one is needed).
class UserService {
public:
    // With the stored user's token and the process's context.
    UserService();
    UserService(std::optional<QString> token, const AccountContext& context);
    // Names the process's context; the composition root does so at start-up, before any call.
    static void install(const AccountContext& context);

    // True when signed in; the user and the remember choice are then stored.
    QFuture<bool> signIn(const QString& email, const QString& password, bool remember);
    // The address book in the service's order, which then also fills the contact cache; none when the
    // service refuses, also when it still refuses after a re-sign-in (the cache is then left alone). The
    // answer is read, cached and made into the book while it arrives, off the calling thread.
    QFuture<std::optional<SharedContactBook>> contactsList();
    QFuture<bool> addContacts(const QString& firstName, const QString& lastName, const QString& phoneNumber,
                              const QString& companyName, int shared);
    QFuture<bool> updateContact(const QString& firstName, const QString& lastName, const QString& phoneNumber,
                                const QString& companyName, const QString& contactId, const QString& shared);
    QFuture<bool> deleteContacts(const QString& contactId);
    // True when the service accepted the file. Fails when the answer is not JSON, and with "UnAuth" when the
    // service refuses the token (a re-sign-in is started).
    QFuture<bool> uploadContacts(const QString& filePath);
    // Asks the service to log the member's other device out.
    QFuture<bool> forceLogin();
    // The whole answer when the announced minimum version is newer than this program, none otherwise;
    // fails with "Network Error" or "Something Error".
    QFuture<std::optional<QJsonObject>> getSoftphoneUpdates();
    // Push registration belongs to phone platforms: the desktop sends nothing and answers false.
    QFuture<bool> sendFcmToken();
    // Local sign-out: forgets the stored user.
    QFuture<void> logout();

private:
    AccountHttp::Headers authHeader() const;
    // Signs in again with the stored user's e-mail and password. Whether the service took the sign-in or
    // not, `then` gets a service with the token stored by then; without a stored user, or when the sign-in
    // ends without an answer, `failed` gets the failure instead.
    void reSignIn(std::function<void(const UserService&)> then,
                  std::function<void(const ServiceFailure&)> failed) const;
    // A contact change sent by `send`: true when accepted; after a 401 a re-sign-in, then false.
    QFuture<bool> changeContact(const std::function<void(AccountHttp::Done)>& send) const;

    std::optional<QString> m_token;
    AccountContext m_context;
};

} // namespace merovox
