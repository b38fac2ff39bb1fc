#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <optional>

namespace merovox {

// One secret kept in the operating system's protected per-user credential storage (the Secret Service on
// Linux, the Credential Manager on Windows), under a service name and a key. Every operation completes
// asynchronously on the calling thread's event loop, also when the vault is destroyed before the store has
// answered. Nothing is ever written in the clear as a fallback.
class CredentialVault : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Done,
        NotFound, // nothing is stored under the key
        NoStore,  // no credential store answered, or it refused access
    };

    struct Result {
        Outcome outcome = Outcome::NoStore;
        QString detail;                // the store's reason when it did not answer; never the secret
        std::optional<QString> secret; // what read() found
    };

    CredentialVault(QString service, QString key, QObject* parent = nullptr);

    // Virtual so that a test can stand in a store that answers when it chooses.
    virtual QFuture<Result> read();
    virtual QFuture<Result> write(const QString& secret);
    virtual QFuture<Result> remove();

private:
    QString m_service;
    QString m_key;
};

} // namespace merovox
