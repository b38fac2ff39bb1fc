// A credential store that answers late (a slow or locked keyring): what the start-up lookup finds must not
// replace what a sign-in has stored in the meantime.
#include "core/preferences.h"

#include <QHash>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace merovox;

namespace {

// The entries of a fake store. Writes and removals answer at once; a read answers with what the entry held
// when it was asked, but only when the test calls answerReads().
struct SlowStore {
    QHash<QString, QString> entries;
    // Answers not yet given, in the order in which the reads were asked.
    QList<std::function<void()>> pendingReads;

    void answerReads() {
        // The list is emptied before the answers run, so a read started by one of them goes into a
        // new list and does not disturb the loop. It then waits for the next call.
        const auto reads = std::exchange(pendingReads, {});
        for (const auto& answer : reads)
            answer();
    }
};

// One entry of the store. The store is held by reference and has to outlive the vault, while a
// pending answer holds only its promise and result and does not need the vault any more.
class SlowVault : public CredentialVault {
public:
    SlowVault(const QString& key, SlowStore& store)
        : CredentialVault(QStringLiteral("slow"), key)
        , m_key(key)
        , m_store(store) {}

    QFuture<Result> read() override {
        // std::function needs a target that can be copied and QPromise can only be moved, hence
        // the shared pointer. It also keeps the promise alive, since one destroyed before finish()
        // cancels its future.
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        const auto found = m_store.entries.constFind(m_key);
        Result result = found == m_store.entries.cend() ? Result{Outcome::NotFound, {}, {}}
                                                        : Result{Outcome::Done, {}, *found};
        m_store.pendingReads.append([promise, result] {
            promise->addResult(result);
            promise->finish();
        });
        return promise->future();
    }
    QFuture<Result> write(const QString& secret) override {
        m_store.entries.insert(m_key, secret);
        return QtFuture::makeReadyFuture(Result{Outcome::Done, {}, {}});
    }
    QFuture<Result> remove() override {
        m_store.entries.remove(m_key);
        return QtFuture::makeReadyFuture(Result{Outcome::Done, {}, {}});
    }

private:
    QString m_key;
    SlowStore& m_store;
};

} // namespace

class SlowCredentialStoreTest : public QObject {
    Q_OBJECT

private slots:
    // The lookup picks up the old secrets, the sign-in stores new ones, and only then do the old
    // answers arrive. Both the user and the store must end with the new values.
    void signInDuringTheLookupKeepsItsSecrets() {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("preferences.ini"));
        {
            // The block ends before Preferences opens the file, as the QSettings destructor writes
            // out what is still unsaved.
            QSettings earlier(fileName, QSettings::IniFormat);
            earlier.setValue("user", R"({"username":"201","member_id":17,"password":null,"token":null})");
            earlier.setValue("remember", true);
        }
        SlowStore store;
        store.entries = {{UserSecrets::passwordKey, "old-password"}, {UserSecrets::tokenKey, "old-token"}};

        Preferences preferences(
            fileName, [&store](const QString& key) { return std::make_unique<SlowVault>(key, store); });
        QVERIFY(!preferences.open());
        // If the lookup were already finished here, the sign-in would come after it and not during
        // it.
        QVERIFY(!preferences.whenReady().isFinished());

        // The new token is part of the sign-in data, while the new password is passed separately.
        const auto data =
            QJsonDocument::fromJson(R"({"username":"201","member_id":17,"token":"new-token"})").object();
        const auto stored =
            preferences.setUser(data, QStringLiteral("new-password"), QStringLiteral("a@b.c"));
        // QTRY_VERIFY keeps the event loop running while it waits. The sign-in has to be finished
        // before the old reads are answered.
        QTRY_VERIFY(stored.isFinished());
        store.answerReads();
        QTRY_VERIFY(preferences.whenReady().isFinished());

        const auto user = preferences.getUser();
        QVERIFY(user);
        QCOMPARE(user->password, QStringLiteral("new-password"));
        QCOMPARE(user->token, QStringLiteral("new-token"));
        QCOMPARE(store.entries.value(UserSecrets::passwordKey), QStringLiteral("new-password"));
        QCOMPARE(store.entries.value(UserSecrets::tokenKey), QStringLiteral("new-token"));
    }
};

QTEST_GUILESS_MAIN(SlowCredentialStoreTest)
#include "tst_slowcredentialstore.moc"
