#include "credentialvault.h"

#include <QPromise>
#include <memory>
#include <qt6keychain/keychain.h>

namespace merovox {

namespace {

CredentialVault::Result resultOf(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError:
        return {CredentialVault::Outcome::Done, {}, {}};
    case QKeychain::EntryNotFound:
        return {CredentialVault::Outcome::NotFound, {}, {}};
    default:
        return {CredentialVault::Outcome::NoStore, job.errorString(), {}};
    }
}

// Starts `job` and hands its result over through a future. The job has no parent and deletes itself once it
// has finished: the Secret Service backend calls back into it when the store answers, so it must outlive
// whoever started it (a job deleted while the store works would be called back after it is gone).
QFuture<CredentialVault::Result> run(QKeychain::Job* job) {
    auto promise = std::make_shared<QPromise<CredentialVault::Result>>();
    promise->start();
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, job] {
        CredentialVault::Result result = resultOf(*job);
        if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job);
            read && result.outcome == CredentialVault::Outcome::Done)
            result.secret = read->textData();
        promise->addResult(result);
        promise->finish();
    });
    job->start();
    return promise->future();
}

} // namespace

CredentialVault::CredentialVault(QString service, QString key, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_key(std::move(key)) {}

QFuture<CredentialVault::Result> CredentialVault::read() {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    return run(job);
}

QFuture<CredentialVault::Result> CredentialVault::write(const QString& secret) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_key);
    job->setTextData(secret);
    return run(job);
}

QFuture<CredentialVault::Result> CredentialVault::remove() {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_key);
    return run(job);
}

} // namespace merovox
