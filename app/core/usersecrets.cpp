/*
 * Holds the password and the token in memory and mirrors each into a credential vault of its own.
 * lookUp(), store() and forget() start one vault operation per secret and join them with
 * whenAllFinished(). store() and forget() change the memory at once and raise m_changes, by which
 * a lookup that finishes later sees that its results are out of date.
 */
#include "usersecrets.h"

#include "logcategories.h"

#include <QPointer>

namespace merovox {

namespace {

using Result = CredentialVault::Result;
using Outcome = CredentialVault::Outcome;

// One line however many entries the credential store failed to answer for; never a secret.
void logNoCredentialStore(const QList<QFuture<Result>>& finished, const char* consequence) {
    // The futures have finished by now, so result() does not wait. The first NoStore outcome is
    // logged and ends the loop.
    for (const QFuture<Result>& operation : finished) {
        const Result result = operation.result();
        if (result.outcome == Outcome::NoStore) {
            qCWarning(lcCore).noquote() << QStringLiteral("No credential store answered (%1): %2.")
                                               .arg(result.detail, QLatin1String(consequence));
            return;
        }
    }
}

// Runs `next` with every operation once all have finished.
template <typename Next> QFuture<void> whenAllFinished(QList<QFuture<Result>> operations, Next next) {
    // The list given to `next` keeps the order of `operations`, which lookUp() relies on to match
    // results to secrets by index.
    if (operations.isEmpty()) {
        next(operations);
        return QtFuture::makeReadyFuture();
    }
    return QtFuture::whenAll(operations.begin(), operations.end())
        .then([next = std::move(next)](const QList<QFuture<Result>>& finished) { next(finished); });
}

} // namespace

// The vault entries are found by these keys; changing one would leave entries stored earlier out
// of reach.
const QString UserSecrets::passwordKey = QStringLiteral("stored-user");
const QString UserSecrets::tokenKey = QStringLiteral("stored-user-token");

UserSecrets::UserSecrets(const QString& credentialService, QObject* parent)
    : UserSecrets(
          [credentialService](const QString& key) {
              return std::make_unique<CredentialVault>(credentialService, key);
          },
          parent) {}

// The order must agree with kPassword and kToken, which index m_secrets in store().
UserSecrets::UserSecrets(const VaultFactory& makeVault, QObject* parent)
    : QObject(parent)
    , m_secrets{Secret{QLatin1String("password"), makeVault(passwordKey), {}},
                Secret{QLatin1String("token"), makeVault(tokenKey), {}}} {}

QFuture<void> UserSecrets::lookUp(QJsonObject& storedUser) {
    QList<QFuture<Result>> operations; // one per secret, in the order of m_secrets
    QList<bool> isRead;
    for (Secret& secret : m_secrets) {
        // A text value is moved to the vault, anything else is read from it. With a password "x"
        // and a null token, isRead becomes {false, true}: "x" is written and the token is read.
        const QJsonValue plain = storedUser.value(secret.field);
        isRead.append(!plain.isString());
        if (plain.isString()) {
            // Written in the clear before this secret moved to the credential store: it leaves the file now.
            storedUser.insert(secret.field, QJsonValue::Null);
            secret.value = plain.toString();
            operations.append(secret.vault->write(*secret.value));
        } else {
            operations.append(secret.vault->read());
        }
    }
    // If this notes 4 and a sign-in raises the counter to 5 before the vaults answer, the
    // continuation finds them unequal and leaves the new secrets alone.
    const quint64 changesBefore = m_changes;
    return whenAllFinished(operations, [self = QPointer<UserSecrets>(this), isRead,
                                        changesBefore](const QList<QFuture<Result>>& finished) {
        // A failed read means the secret is unknown, a failed write only that it lives in memory,
        // hence the two messages.
        bool readFailed = false;
        for (qsizetype i = 0; i < finished.size(); ++i)
            readFailed = readFailed || (isRead[i] && finished[i].result().outcome == Outcome::NoStore);
        logNoCredentialStore(finished, readFailed
                                           ? "the stored secrets cannot be read, the user signs in again"
                                           : "the secrets are kept for this session only and are stored "
                                             "nowhere");
        // A sign-in or a sign-out since the lookup began has the newer word.
        if (!self || self->m_changes != changesBefore)
            return;
        for (qsizetype i = 0; i < finished.size(); ++i) {
            const Result result = finished[i].result();
            // Only a completed read sets a value; a write has its value in memory already, and any
            // other outcome leaves the member as it was.
            if (isRead[i] && result.outcome == Outcome::Done)
                self->m_secrets[i].value = result.secret;
        }
    });
}

// Memory and counter change before the vaults are asked, so the new secrets count at once, even if
// no vault can store them.
QFuture<void> UserSecrets::store(const QString& password, const std::optional<QString>& token) {
    ++m_changes;
    m_secrets[kPassword].value = password;
    m_secrets[kToken].value = token;
    QList<QFuture<Result>> writes{m_secrets[kPassword].vault->write(password)};
    // A sign-in answer without a token leaves no older token behind.
    writes.append(token ? m_secrets[kToken].vault->write(*token) : m_secrets[kToken].vault->remove());
    return whenAllFinished(writes, [](const QList<QFuture<Result>>& finished) {
        logNoCredentialStore(finished, "the secrets are kept for this session only and are stored nowhere");
    });
}

// The values are gone from memory on return; the future waits for the removals, whatever their
// outcome.
QFuture<void> UserSecrets::forget() {
    ++m_changes;
    QList<QFuture<Result>> removals;
    for (Secret& secret : m_secrets) {
        secret.value.reset();
        removals.append(secret.vault->remove());
    }
    return whenAllFinished(removals, [](const QList<QFuture<Result>>&) {});
}

} // namespace merovox
