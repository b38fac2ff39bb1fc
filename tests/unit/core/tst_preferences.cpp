/*
 * Covers Preferences, which splits what it keeps: settings and the user entry go to an INI file,
 * the password and the token to the credential store behind CredentialVault. open deals with the
 * file and can return before the secrets have arrived, so a case waits for whenReady, or for the
 * future of setUser or removeUser, before it looks at them. Several cases destroy the object and
 * open a second one on the same file and service to play a restart, and some check the INI text
 * and the vault directly in between.
 */
#include "core/preferences.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>

using namespace merovox;
using namespace std::chrono_literals;

namespace {

// Has no password, because setUser takes it as a separate argument.
QJsonObject loginData() {
    return QJsonDocument::fromJson(
               R"({"username":"201","realm":"demo.merovox.test","token":"tok-1","member_id":17,)"
               "\"server_url\":\"ws://127.0.0.1:5066\",\"full_name\":\"Alex Morgan\"}")
        .object();
}

// Polls while the event loop runs, for up to 10 seconds. Calling result on an unfinished future
// would block this thread and its event loop, so the cases read results only after this has
// returned true.
template <typename T> bool finishes(const QFuture<T>& future) {
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
}

} // namespace

// Runs against the Secret Service of the test session: each case has its own file and vault service name.
class PreferencesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_service;

    // The config folder does not exist at first; init makes only the folder above it.
    QString fileName() const { return m_dir->filePath(QStringLiteral("config/preferences.ini")); }
    QByteArray fileContents() const {
        QFile file(fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Turns an error into a warning and a null pointer; a case that needs the error itself uses
    // Preferences directly. The move is needed because the conditional expression would otherwise
    // try to copy a unique_ptr.
    std::unique_ptr<Preferences> open() {
        auto preferences = std::make_unique<Preferences>(fileName(), m_service);
        const auto error = preferences->open();
        if (error)
            qWarning() << error->message();
        return error ? nullptr : std::move(preferences);
    }

    // Asks through a vault of its own, so the answer comes from the store and not from what
    // Preferences holds in memory. A timeout gives nullopt.
    std::optional<QString> vaultEntry(const QString& key) {
        CredentialVault vault(m_service, key);
        const auto read = vault.read();
        return finishes(read) ? read.result().secret : std::nullopt;
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        // A random name keeps runs that share one keyring from seeing each other's entries.
        m_service = QStringLiteral("merovox-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void cleanup() {
        // Leaves nothing behind in the session's keyring.
        for (const QString& key : {UserSecrets::passwordKey, UserSecrets::tokenKey}) {
            // The removal only has to complete; its outcome is not compared, since some cases
            // store no secret.
            CredentialVault vault(m_service, key);
            QVERIFY(finishes(vault.remove()));
        }
    }

    void freshInstallation() {
        const auto preferences = open();
        QVERIFY(preferences);
        QVERIFY(finishes(preferences->whenReady()));
        QVERIFY(!preferences->getUser());
        QVERIFY(!preferences->getToken());
        QCOMPARE(preferences->remember(), false);
        QCOMPARE(preferences->timeBlocked(), QString());
        QVERIFY(!preferences->getDND());
        QVERIFY(!preferences->callWaiting());
        QVERIFY(!preferences->ringtone());
        QVERIFY(preferences->getAudioInput().value(QStringLiteral("deviceIdAudioInput")).isNull());
        QVERIFY(!preferences->getTokenFCM());
    }

    void storedUserKeepsSecretsOutOfTheFile() {
        auto preferences = open();
        QVERIFY(preferences);
        const auto stored = preferences->setUser(loginData(), QStringLiteral("pa55-word!"),
                                                 QStringLiteral("alex@demo.merovox.test"));
        QVERIFY(finishes(stored));
        // True says that the login data was accepted, not that the secrets were kept: the result
        // is true without a credential store as well. The vaultEntry checks below are what look
        // into the store.
        QVERIFY(stored.result());
        preferences->setRemember(true);

        const auto user = preferences->getUser();
        QVERIFY(user);
        QCOMPARE(user->password, QStringLiteral("pa55-word!"));
        QCOMPARE(user->email, QStringLiteral("alex@demo.merovox.test"));
        QCOMPARE(preferences->getToken(), QStringLiteral("tok-1"));
        // Destroyed before the file is read, so the checks see what the next start would find.
        preferences.reset();

        QVERIFY(!fileContents().contains("pa55-word!"));
        QVERIFY(!fileContents().contains("tok-1"));
        QCOMPARE(vaultEntry(UserSecrets::passwordKey), QStringLiteral("pa55-word!"));
        QCOMPARE(vaultEntry(UserSecrets::tokenKey), QStringLiteral("tok-1"));

        // The next start reads the password and the token back from the credential store.
        const auto restarted = open();
        QVERIFY(restarted);
        QVERIFY(!restarted->getUser()); // not before the store has answered
        QVERIFY(finishes(restarted->whenReady()));
        QCOMPARE(restarted->getUser()->password, QStringLiteral("pa55-word!"));
        QCOMPARE(restarted->getToken(), QStringLiteral("tok-1"));
        QCOMPARE(restarted->getUser()->member_id, 17);
        QCOMPARE(restarted->remember(), true);

        // The splash screen opens the store once more; the handle is refreshed, nothing is lost.
        QVERIFY(!restarted->open());
        QVERIFY(finishes(restarted->whenReady()));
        QCOMPARE(restarted->getToken(), QStringLiteral("tok-1"));
        QCOMPARE(restarted->getUser()->password, QStringLiteral("pa55-word!"));
    }

    // Entries written by earlier versions, which kept the token (and before that the password) in the clear.
    void secretsInTheClearAreMoved_data() {
        // An empty second column means that nothing is placed in the store beforehand, because the
        // entry holds the password itself. In the last row the numeric username makes the entry
        // unreadable as a user, yet both of its secrets must still be moved.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("passwordInTheStore"); // put there by the earlier version
        QTest::newRow("token in the clear")
            << R"({"username":"201","token":"old-token","member_id":17,"password":null})"
            << "old-secret";
        QTest::newRow("password and token in the clear")
            << R"({"username":"201","token":"old-token","member_id":17,"password":"old-secret"})"
            << "";
        QTest::newRow("an entry that is no longer a readable user")
            << R"({"username":201,"token":"old-token","password":"old-secret"})"
            << "";
    }

    void secretsInTheClearAreMoved() {
        QFETCH(QString, entry);
        QFETCH(QString, passwordInTheStore);
        {
            // The block ends the life of QSettings, which writes the file on destruction, before
            // Preferences opens it.
            QSettings old(fileName(), QSettings::IniFormat);
            old.setValue("user", entry);
            old.setValue("remember", true);
        }
        if (!passwordInTheStore.isEmpty()) {
            CredentialVault vault(m_service, UserSecrets::passwordKey);
            QVERIFY(finishes(vault.write(passwordInTheStore)));
        }
        auto preferences = open();
        QVERIFY(preferences);
        // Checked before any waiting: the clear text must be gone from the file when open returns,
        // while the vault entries are looked at only after whenReady.
        QVERIFY(!fileContents().contains("old-token"));
        QVERIFY(!fileContents().contains("old-secret"));
        QVERIFY(finishes(preferences->whenReady()));
        QCOMPARE(vaultEntry(UserSecrets::passwordKey), QStringLiteral("old-secret"));
        QCOMPARE(vaultEntry(UserSecrets::tokenKey), QStringLiteral("old-token"));
        // Matches the bare number only; in the other rows a quote follows the colon.
        const bool readable = !entry.contains(R"("username":201)");
        if (!readable)
            return;
        QCOMPARE(preferences->getToken(), QStringLiteral("old-token"));
        preferences.reset();

        // The second start finds a file that is already converted and has to get both secrets from
        // the store.
        const auto restarted = open();
        QVERIFY(finishes(restarted->whenReady()));
        QVERIFY(!fileContents().contains("old-token"));
        QCOMPARE(restarted->getUser()->password, QStringLiteral("old-secret"));
        QCOMPARE(restarted->getToken(), QStringLiteral("old-token"));
        QCOMPARE(restarted->getUser()->username, QStringLiteral("201"));
    }

    void removeUserForgetsEverything() {
        auto preferences = open();
        QVERIFY(finishes(preferences->setUser(loginData(), QStringLiteral("pw"), QStringLiteral("a@b.c"))));
        preferences->setRemember(true);
        QVERIFY(finishes(preferences->removeUser()));
        QCOMPARE(preferences->remember(), false);
        QVERIFY(!preferences->getUser());
        QVERIFY(!preferences->getToken());

        for (const QString& key : {UserSecrets::passwordKey, UserSecrets::tokenKey}) {
            CredentialVault vault(m_service, key);
            const auto read = vault.read();
            QVERIFY(finishes(read));
            // vaultEntry gives nullopt on a timeout too; the outcome shows that the store answered
            // and has no such entry.
            QCOMPARE(read.result().outcome, CredentialVault::Outcome::NotFound);
        }
    }

    void operationsOutliveTheVault() {
        // The store answers after the vault that asked is gone: the write still completes and is kept.
        auto vault = std::make_unique<CredentialVault>(m_service, UserSecrets::passwordKey);
        const auto write = vault->write(QStringLiteral("secret"));
        // No event loop has run since write was called, so the vault goes away before a reply can
        // be dispatched to this thread.
        vault.reset();
        QVERIFY(finishes(write));
        // A cancelled future can finish as well, so finishing alone does not prove the write.
        QVERIFY(!write.isCanceled());
        QCOMPARE(write.result().outcome, CredentialVault::Outcome::Done);

        CredentialVault again(m_service, UserSecrets::passwordKey);
        const auto read = again.read();
        QVERIFY(finishes(read));
        QCOMPARE(read.result().secret, std::optional<QString>(QStringLiteral("secret")));
    }

    // The rows fail at different stages: JSON parsing, an array where an object is needed, and a
    // field of the wrong type.
    void unreadableUserEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("not JSON") << "{broken";
        QTest::newRow("not an object") << "[1,2]";
        QTest::newRow("member id as text") << R"({"username":"201","member_id":"17","password":"p"})";
    }

    void unreadableUserEntry() {
        QFETCH(QString, entry);
        {
            QSettings old(fileName(), QSettings::IniFormat);
            old.setValue("user", entry);
        }
        // open succeeds in spite of the bad entry; getUser is what reports it, through its
        // optional error argument.
        const auto preferences = open();
        QVERIFY(finishes(preferences->whenReady()));
        QString error;
        QVERIFY(!preferences->getUser(&error));
        QVERIFY(!error.isEmpty());
    }

    void unreadableLoginDataStoresNothing() {
        const auto preferences = open();
        const auto stored = preferences->setUser(QJsonDocument::fromJson(R"({"member_id":"17"})").object(),
                                                 QStringLiteral("pw"), QStringLiteral("a@b.c"));
        // Bad data still gives a future that finishes, with false as its result, so a waiting
        // caller is not left hanging.
        QVERIFY(finishes(stored));
        QCOMPARE(stored.result(), false);
        QVERIFY(!preferences->getUser());
    }

    // The fraction has three digits when there are no microseconds below the millisecond and six
    // otherwise, padded with zeros: 6 milliseconds and 7 microseconds give .006007, a whole second
    // gives .000.
    void timeBlockedText_data() {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<int>("extraMicroseconds");
        QTest::addColumn<QString>("text");

        const QDateTime march5(QDate(2024, 3, 5), QTime(14, 7, 9, 120));
        QTest::newRow("milliseconds") << march5 << 0 << "2024-03-05 14:07:09.120";
        QTest::newRow("microseconds") << march5 << 456 << "2024-03-05 14:07:09.120456";
        QTest::newRow("whole second")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << 0 << "1999-12-31 23:59:59.000";
        QTest::newRow("leading zeros")
            << QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)) << 7 << "2025-01-02 03:04:05.006007";
    }

    void timeBlockedText() {
        QFETCH(QDateTime, local);
        QFETCH(int, extraMicroseconds);
        QFETCH(QString, text);

        // QDateTime stops at milliseconds, so the rest is added separately.
        const Instant instant = Instant(std::chrono::milliseconds(local.toMSecsSinceEpoch())) +
                                std::chrono::microseconds(extraMicroseconds);
        const auto preferences = open();
        preferences->setTimeBlocked(instant);
        QCOMPARE(preferences->timeBlocked(), text);
        QCOMPARE(parseLocalDateTime(preferences->timeBlocked()), instant);
        // The zzz field reads three digits, so Qt can read back only the rows without extra
        // microseconds.
        if (extraMicroseconds == 0)
            QCOMPARE(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), local);
    }

    void audioDeviceMapsKeepTheirOrder() {
        const auto preferences = open();
        QVERIFY(preferences->addAudioInput(QStringLiteral("abc"), QStringLiteral("Mic")));
        QVERIFY(preferences->addAudioOutput(QStringLiteral("def"), QStringLiteral("Speaker")));

        const OrderedMap input = preferences->getAudioInput();
        QCOMPARE(input.size(), 2);
        QCOMPARE(input.at(0), OrderedMap::Entry(QStringLiteral("deviceIdAudioInput"), QStringLiteral("abc")));
        // The map calls this key typeAudioInput while the file calls it labelAudioInput, as
        // keysAreSpeltAsStored shows; the output side uses lapelAudioOutput in both places.
        QCOMPARE(input.at(1), OrderedMap::Entry(QStringLiteral("typeAudioInput"), QStringLiteral("Mic")));
        QCOMPARE(input.value(QStringLiteral("deviceIdAudioInput")), QStringLiteral("abc"));

        const OrderedMap output = preferences->getAudioOutput();
        QCOMPARE(output.keys(), QStringList({"deviceIdAudioOutput", "lapelAudioOutput"}));
        QCOMPARE(output.at(1).second, QStringLiteral("Speaker"));
    }

    void keysAreSpeltAsStored() {
        auto preferences = open();
        QVERIFY(finishes(preferences->setUser(loginData(), QStringLiteral("pw"), QStringLiteral("a@b.c"))));
        preferences->setRemember(true);
        preferences->setTimeBlocked(currentInstant());
        preferences->setDND(true);
        preferences->setCallWaiting(false);
        preferences->setRingtone(QStringLiteral("Default Ringtone"));
        preferences->addAudioInput(QStringLiteral("i"), QStringLiteral("I"));
        preferences->addAudioOutput(QStringLiteral("o"), QStringLiteral("O"));
        preferences.reset();

        QSettings file(fileName(), QSettings::IniFormat);
        QStringList keys = file.allKeys();
        keys.sort();
        // These spellings are the stored format: changing one would leave the values in existing
        // files unread. The sort is case-sensitive, which puts DND ahead of the lower-case keys.
        QCOMPARE(keys, QStringList({"DND", "callwaiting", "deviceIdAudioInput", "deviceIdAudioOutput",
                                    "labelAudioInput", "lapelAudioOutput", "remember", "ringtones",
                                    "time_block", "user"}));
        const auto user = QJsonDocument::fromJson(file.value("user").toString().toUtf8()).object();
        // The entry holds 16 fields although loginData has 6. The two secrets stay in it as null:
        // isNull is false for a missing key, so leaving them out would fail here.
        QCOMPARE(user.size(), 16);
        QVERIFY(user.value("password").isNull());
        QVERIFY(user.value("token").isNull());

        const auto reopened = open();
        QCOMPARE(reopened->getDND(), true);
        QCOMPARE(reopened->callWaiting(), false);
        QCOMPARE(reopened->ringtone(), QStringLiteral("Default Ringtone"));
    }

    void callHandOverIsCleared() {
        {
            QSettings old(fileName(), QSettings::IniFormat);
            old.setValue("ZEMO", true);
            old.setValue("CALLID", "call-7");
        }
        auto preferences = open();
        preferences->clearCallHandOver();
        preferences.reset();
        QSettings file(fileName(), QSettings::IniFormat);
        QCOMPARE(file.value("ZEMO").toBool(), false);
        // toBool is false for a missing key too, so contains is what shows that ZEMO is kept with
        // the value false while CALLID is removed.
        QVERIFY(file.contains("ZEMO"));
        QVERIFY(!file.contains("CALLID"));
    }

    void unusableFileIsReported_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a folder") << QByteArray() << "folder";
        QTest::newRow("broken INI") << QByteArray("[General\nuser=\"abc\n\x01\x02") << "INI";
    }

    void unusableFileIsReported() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, cause);
        // QFile does not create missing folders, and config does not exist yet.
        QDir().mkpath(QFileInfo(fileName()).absolutePath());
        // Empty contents stand for the row that puts a folder at the path of the file.
        if (contents.isEmpty()) {
            QVERIFY(QDir().mkpath(fileName()));
        } else {
            QFile file(fileName());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        Preferences preferences(fileName(), m_service);
        const auto error = preferences.open();
        QVERIFY(error);
        QVERIFY2(error->message().contains(fileName()) && error->message().contains(cause),
                 qPrintable(error->message()));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
