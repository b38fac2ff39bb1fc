/*
 * Keeps the preferences in an INI file and the sign-in password apart from it, in the credential
 * vault with a copy in m_password. initSP() must succeed before the getters and setters are used,
 * since they go through store(). It also starts the password lookup, which may end later; m_ready
 * finishes with it, and until then getUser() can return nothing although a user is stored.
 * setUser() and removeUser() change the file, the copy in memory and the vault together.
 */
#include "initsharedpreferences.h"

#include "whenfinished.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace merovox {

namespace {

// The key is fixed, so the vault holds one password per service name, not one per user.
const QString kVaultKey = QStringLiteral("stored-user");

void logNoCredentialStore(const QString& detail, const char* consequence) {
    qWarning().noquote()
        << QStringLiteral("No credential store answered (%1): %2.").arg(detail, QLatin1String(consequence));
}

std::shared_ptr<QPromise<void>> startedPromise() {
    // QPromise can only be moved, so a shared pointer lets callbacks hold it and keeps it alive
    // until they have run. Destroying it unfinished would cancel the future.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

} // namespace

QString PreferencesError::message() const {
    return QStringLiteral("Merovox cannot open its preferences file %1: %2.").arg(fileName, cause);
}

InitSharedPreferences& InitSharedPreferences::init() {
    // Built on the first call, so the application's name must be set before that: both the file's
    // folder and the vault's service name depend on it.
    static InitSharedPreferences instance(defaultFileName(), QCoreApplication::applicationName());
    return instance;
}

QString InitSharedPreferences::defaultFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.ini");
}

InitSharedPreferences::InitSharedPreferences(QString fileName, QString credentialService, QObject* parent)
    : QObject(parent)
    , m_fileName(std::move(fileName))
    , m_vault(std::move(credentialService), kVaultKey) {
    // Before initSP() there is no lookup to wait for, so m_ready starts out finished and a waiter
    // does not hang.
    auto ready = startedPromise();
    ready->finish();
    m_ready = ready->future();
}

std::optional<PreferencesError> InitSharedPreferences::initSP() {
    const QFileInfo file(m_fileName);
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(file.absolutePath()))
        return PreferencesError{m_fileName, QStringLiteral("its folder cannot be created")};
    auto settings = std::make_unique<QSettings>(m_fileName, QSettings::IniFormat);
    if (settings->status() == QSettings::AccessError) {
        return PreferencesError{m_fileName, file.isDir() ? QStringLiteral("it is a folder, not a file")
                                                         : QStringLiteral("it cannot be read")};
    }
    if (settings->status() == QSettings::FormatError)
        return PreferencesError{m_fileName, QStringLiteral("it is not a valid INI file")};
    if (!settings->isWritable())
        return PreferencesError{m_fileName, QStringLiteral("it cannot be written")};
    // The store is taken over only after the checks have passed, so an error leaves the previous
    // state. It must be in place before lookUpPassword(), which reads the user through store().
    _sharedPreferences = std::move(settings);
    lookUpPassword();
    return std::nullopt;
}

void InitSharedPreferences::lookUpPassword() {
    auto done = startedPromise();
    // Replaces the finished future from the constructor. Code that waits for the password must
    // therefore fetch the future after initSP(), as a copy taken earlier has already finished.
    m_ready = done->future();

    QJsonObject stored = storedUserObject(nullptr).value_or(QJsonObject());
    // With no stored user, or an entry that is not a JSON object, there is no password to look for
    // and the vault is not asked.
    if (stored.isEmpty()) {
        done->finish();
        return;
    }
    const QJsonValue plain = stored.value(QLatin1String("password"));
    if (plain.isString()) {
        // An entry written before passwords moved to the credential store: take the password out of the
        // file now and keep it in the vault from here on.
        stored.insert(QLatin1String("password"), QJsonValue::Null);
        // The password is already null in stored at this point. A record that User cannot read is
        // written back as plain JSON, so the password leaves the file in both cases.
        if (const auto user = User::fromJson(stored)) {
            writeUser(*user);
        } else {
            store().setValue(PreferenceKey::user,
                             QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        }
        // QSettings would otherwise delay the write, leaving the old entry with its password on
        // disk for longer.
        store().sync();
        // Set before the vault has answered, so getUser() works at once and for this session even
        // if the vault cannot keep the password.
        m_password = plain.toString();
        storePassword(*m_password, done);
        return;
    }
    whenFinished(m_vault.read(), this, [this, done](QFuture<CredentialVault::Result> read) {
        const CredentialVault::Result result = read.result();
        // NotFound is not logged and leaves m_password as it is. The promise is finished on each
        // outcome, so a waiter goes on even without a password.
        if (result.outcome == CredentialVault::Outcome::Done)
            m_password = result.secret;
        else if (result.outcome == CredentialVault::Outcome::NoStore)
            logNoCredentialStore(result.detail,
                                 "the stored password cannot be read, the user signs in again");
        done->finish();
    });
}

void InitSharedPreferences::storePassword(const QString& password,
                                          const std::shared_ptr<QPromise<void>>& done) {
    // The continuation captures only the promise and not this object, so it can still run after
    // the object is gone.
    m_vault.write(password).then([done](const CredentialVault::Result& result) {
        if (result.outcome == CredentialVault::Outcome::NoStore) {
            logNoCredentialStore(result.detail,
                                 "the password is kept for this session only and is stored nowhere");
        }
        done->finish();
    });
}

QSettings& InitSharedPreferences::store() const {
    // The assertion does nothing in release builds, so calling initSP() first is the caller's
    // duty.
    Q_ASSERT_X(_sharedPreferences, "InitSharedPreferences", "initSP() has not opened the store yet");
    return *_sharedPreferences;
}

std::optional<QJsonObject> InitSharedPreferences::storedUserObject(QString* error) const {
    const QVariant text = store().value(PreferenceKey::user);
    // No entry is not an error: *error stays untouched, which lets a caller tell a missing user
    // from a damaged one.
    if (!text.isValid())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8());
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("the stored user is not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

void InitSharedPreferences::writeUser(const User& user) {
    // Works on a copy, so the caller's user keeps its password while the text for the file is made
    // without it.
    User withoutSecret = user;
    withoutSecret.password.reset();
    store().setValue(PreferenceKey::user, QString::fromUtf8(withoutSecret.toJson().toJson()));
}

std::optional<User> InitSharedPreferences::getUser(QString* error) const {
    const auto stored = storedUserObject(error);
    if (!stored)
        return std::nullopt;
    auto user = User::fromJson(*stored, error);
    if (!user)
        return std::nullopt;
    // writeUser() leaves the password out of the file, so it is filled in from memory here. If
    // there is none, no user is returned even though the record exists, and *error is not set.
    if (!user->password)
        user->password = m_password;
    if (!user->password)
        return std::nullopt;
    return user;
}

std::optional<QString> InitSharedPreferences::getToken() const {
    // Going through getUser() means the token is also withheld while the password is unknown, for
    // instance before the vault has answered.
    const auto user = getUser();
    return user ? user->token : std::nullopt;
}

QFuture<bool> InitSharedPreferences::setUser(const QJsonObject& data, const QString& password,
                                             const QString& email) {
    QString error;
    auto user = User::fromJson(data, &error);
    // The only case that gives false, and nothing has been changed by then. A vault that cannot
    // store the password still gives true, because the user is written and the password stays in
    // memory.
    if (!user) {
        qWarning().noquote() << "The signed-in user cannot be stored:" << error;
        return QtFuture::makeReadyFuture(false);
    }
    // The arguments replace whatever password and e-mail address the data itself carries.
    user->password = password;
    user->email = email;
    writeUser(*user);
    m_password = password;
    auto stored = startedPromise();
    storePassword(password, stored);
    return stored->future().then([] { return true; });
}

QFuture<void> InitSharedPreferences::removeUser() {
    setRemember(false);
    store().remove(PreferenceKey::user);
    m_password.reset();
    // The flag, the record and the copy in memory are gone on return; the future finishes when the
    // vault has answered. The vault's result is dropped, so an entry that was not there does not
    // count as a failure.
    return m_vault.remove().then([](const CredentialVault::Result&) {});
}

void InitSharedPreferences::setRemember(bool remember) {
    store().setValue(PreferenceKey::remember, remember);
}

bool InitSharedPreferences::remember() const {
    return flag(PreferenceKey::remember).value_or(false);
}

void InitSharedPreferences::setTimeBlocked(Instant instant) {
    store().setValue(PreferenceKey::timeBlock, formatLocalDateTime(instant));
}

QString InitSharedPreferences::timeBlocked() const {
    // An empty string means that no time has been stored.
    return text(PreferenceKey::timeBlock).value_or(QString());
}

std::optional<bool> InitSharedPreferences::getDND() const {
    // An empty optional means the setting has not been stored, which differs from off; remember()
    // instead takes a missing value as off.
    return flag(PreferenceKey::dnd);
}

void InitSharedPreferences::setDND(bool on) {
    store().setValue(PreferenceKey::dnd, on);
}

std::optional<bool> InitSharedPreferences::getcallwaiting() const {
    return flag(PreferenceKey::callWaiting);
}

void InitSharedPreferences::setcallwaiting(bool on) {
    store().setValue(PreferenceKey::callWaiting, on);
}

std::optional<QString> InitSharedPreferences::getcuruntringtones() const {
    return text(PreferenceKey::ringtones);
}

void InitSharedPreferences::setcuruntringtones(const QString& name) {
    store().setValue(PreferenceKey::ringtones, name);
}

bool InitSharedPreferences::addAudioInput(const QString& deviceId, const QString& label) {
    store().setValue(PreferenceKey::deviceIdAudioInput, deviceId);
    store().setValue(PreferenceKey::labelAudioInput, label);
    return true;
}

OrderedMap InitSharedPreferences::getAudioInput() const {
    // The label is returned under typeAudioInput, so readers of the map must use that key.
    return {{QStringLiteral("deviceIdAudioInput"), nullable(text(PreferenceKey::deviceIdAudioInput))},
            {QStringLiteral("typeAudioInput"), nullable(text(PreferenceKey::labelAudioInput))}};
}

bool InitSharedPreferences::addAudioOutput(const QString& deviceId, const QString& label) {
    store().setValue(PreferenceKey::deviceIdAudioOutput, deviceId);
    store().setValue(PreferenceKey::labelAudioOutput, label);
    return true;
}

OrderedMap InitSharedPreferences::getAudioOutput() const {
    // Here the label's key is spelled lapelAudioOutput, and a lookup must match it exactly.
    return {{QStringLiteral("deviceIdAudioOutput"), nullable(text(PreferenceKey::deviceIdAudioOutput))},
            {QStringLiteral("lapelAudioOutput"), nullable(text(PreferenceKey::labelAudioOutput))}};
}

std::optional<QString> InitSharedPreferences::getTokenFCM() const {
    return text(PreferenceKey::pushToken);
}

void InitSharedPreferences::clearCallHandOver() {
    // The flag stays present as false, whereas the call id is removed and reads as absent.
    store().setValue(PreferenceKey::acceptedFromNotification, false);
    store().remove(PreferenceKey::acceptedCallId);
}

std::optional<QString> InitSharedPreferences::text(QLatin1String key) const {
    const QVariant value = store().value(key);
    // A missing key gives an invalid QVariant; a stored empty text is valid and comes back as an
    // empty string.
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<bool> InitSharedPreferences::flag(QLatin1String key) const {
    const QVariant value = store().value(key);
    // Values read from an INI file are text, which toBool() converts: "false", "0" and empty text
    // give false, other text gives true.
    return value.isValid() ? std::optional(value.toBool()) : std::nullopt;
}

} // namespace merovox
