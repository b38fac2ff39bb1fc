#pragma once

#include "credentialvault.h"
#include "user.h"

#include <QFuture>
#include <QJsonObject>
#include <QLatin1String>
#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace merovox {

// The stored user's secrets, the password and the account API's bearer token, each in an entry of the
// credential store of its own and never in the preferences file. Where no credential store answers they
// are kept for this session only.
class UserSecrets : public QObject {
    Q_OBJECT

public:
    using VaultFactory = std::function<std::unique_ptr<CredentialVault>(const QString& key)>;

    // The entries' keys under the credential store's service name.
    static const QString passwordKey;
    static const QString tokenKey;

    // The credential store's entries under `credentialService`.
    explicit UserSecrets(const QString& credentialService, QObject* parent = nullptr);
    explicit UserSecrets(const VaultFactory& makeVault, QObject* parent = nullptr);

    // Moves the secrets that `storedUser` (a preferences entry of an older version) still holds in the
    // clear into the credential store, setting them to null there, and looks the others up. What the
    // lookup finds never replaces a secret stored or forgotten after it began. Finishes once the credential
    // store has answered.
    QFuture<void> lookUp(QJsonObject& storedUser);
    // Finishes once the credential store has answered.
    QFuture<void> store(const QString& password, const std::optional<QString>& token);
    QFuture<void> forget();

    std::optional<QString> password() const { return m_secrets[kPassword].value; }
    std::optional<QString> token() const { return m_secrets[kToken].value; }

private:
    enum Index { kPassword, kToken };
    struct Secret {
        QLatin1String field; // the member of the user record
        std::unique_ptr<CredentialVault> vault;
        std::optional<QString> value;
    };

    std::array<Secret, 2> m_secrets;
    // Counts the stores and sign-outs, so that a lookup can tell whether its findings are still news.
    quint64 m_changes = 0;
};

} // namespace merovox
