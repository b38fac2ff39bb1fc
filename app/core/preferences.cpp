/*
 * Keeps the preferences in one INI file through a QSettings handle, and joins the stored user with
 * the password and token that UserSecrets holds. open() has to succeed first, because reads and
 * writes alike reach the file through store(). The user is one JSON text under a single key:
 * setUser() writes it without its secrets and passes those to m_secrets, and getUser() parses it
 * and fills them in again. The remaining settings are plain values under keys of their own, where
 * a missing key is told apart from a stored value.
 */
#include "preferences.h"

#include "logcategories.h"
#include "owneronly.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace merovox {

QString PreferencesError::message() const {
    return QStringLiteral("Merovox cannot open its preferences file %1: %2.").arg(fileName, cause);
}

// Built on the first call, which fixes the file path and the credential service name; the
// application name must be set before that.
Preferences& Preferences::instance() {
    static Preferences instance(defaultFileName(), QCoreApplication::applicationName());
    return instance;
}

QString Preferences::defaultFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.ini");
}

// m_ready starts as a finished future, so whenReady() can be waited on even before open().
Preferences::Preferences(QString fileName, const QString& credentialService, QObject* parent)
    : QObject(parent)
    , m_fileName(std::move(fileName))
    , m_secrets(credentialService)
    , m_ready(QtFuture::makeReadyFuture()) {}

Preferences::Preferences(QString fileName, const UserSecrets::VaultFactory& makeVault, QObject* parent)
    : QObject(parent)
    , m_fileName(std::move(fileName))
    , m_secrets(makeVault)
    , m_ready(QtFuture::makeReadyFuture()) {}

// The checks work on a local handle and m_settings is replaced only after the last one, so a
// failed second open() leaves the earlier handle in use.
std::optional<PreferencesError> Preferences::open() {
    const QFileInfo file(m_fileName);
    if (!OwnerOnly::makeFolder(file.absolutePath()))
        return PreferencesError{m_fileName, QStringLiteral("its folder cannot be created")};
    QString modeError;
    // A folder at this path is left to the AccessError branch, which names it as the cause. A file
    // whose mode cannot be set is only logged, and opening goes on.
    if (!file.isDir() && !OwnerOnly::makeFile(m_fileName, &modeError))
        qCWarning(lcCore).noquote() << "The preferences are not private to their user:" << modeError;
    auto settings = std::make_unique<QSettings>(m_fileName, QSettings::IniFormat);
    if (settings->status() == QSettings::AccessError) {
        return PreferencesError{m_fileName, file.isDir() ? QStringLiteral("it is a folder, not a file")
                                                         : QStringLiteral("it cannot be read")};
    }
    if (settings->status() == QSettings::FormatError)
        return PreferencesError{m_fileName, QStringLiteral("it is not a valid INI file")};
    if (!settings->isWritable())
        return PreferencesError{m_fileName, QStringLiteral("it cannot be written")};
    m_settings = std::move(settings);
    lookUpSecrets();
    return std::nullopt;
}

// A missing or unreadable user entry counts as empty: there is nothing to look up, and m_ready is
// finished at once.
void Preferences::lookUpSecrets() {
    QJsonObject stored = storedUserObject(nullptr).value_or(QJsonObject());
    if (stored.isEmpty()) {
        m_ready = QtFuture::makeReadyFuture();
        return;
    }
    // lookUp() changes its argument, setting a secret found as text to null. The copy shows
    // whether that happened and the file has to be rewritten.
    const QJsonObject before = stored;
    m_ready = m_secrets.lookUp(stored);
    if (stored == before)
        return;
    // An entry written before the secrets moved to the credential store: they leave the file now.
    if (const auto user = User::fromJson(stored))
        writeUser(*user);
    else
        store().setValue(PreferenceKey::user,
                         QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    // Without this the old text, secrets included, would stay on disk until QSettings next writes
    // by itself.
    store().sync();
}

QSettings& Preferences::store() const {
    Q_ASSERT_X(m_settings, "Preferences", "open() has not opened the store yet");
    return *m_settings;
}

// None has two meanings here: with no entry `error` stays untouched, while an entry that is not a
// JSON object sets it.
std::optional<QJsonObject> Preferences::storedUserObject(QString* error) const {
    const QVariant text = store().value(PreferenceKey::user);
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

// Works on a copy, so the caller's record keeps its secrets; the two reset members become null in
// the JSON.
void Preferences::writeUser(const User& user) {
    User withoutSecrets = user;
    withoutSecrets.password.reset();
    withoutSecrets.token.reset();
    store().setValue(PreferenceKey::user, QString::fromUtf8(withoutSecrets.toJson().toJson()));
}

std::optional<User> Preferences::getUser(QString* error) const {
    const auto stored = storedUserObject(error);
    if (!stored)
        return std::nullopt;
    auto user = User::fromJson(*stored, error);
    if (!user)
        return std::nullopt;
    // A secret still present in the stored record goes before the one in m_secrets.
    if (!user->password)
        user->password = m_secrets.password();
    if (!user->token)
        user->token = m_secrets.token();
    // A user without a token is still returned, but one without a password is not, so getToken()
    // and signedInMember() give none as well. This is also the answer while the password is still
    // being looked up.
    if (!user->password)
        return std::nullopt;
    return user;
}

std::optional<QString> Preferences::getToken() const {
    const auto user = getUser();
    return user ? user->token : std::nullopt;
}

std::optional<qint64> Preferences::signedInMember() const {
    const auto user = getUser();
    return user ? user->member_id : std::nullopt;
}

// The typed password and e-mail replace any in `data`, while the token comes from `data`.
// m_secrets takes the new values into memory before its future finishes, so getUser() gives the
// new user as soon as this returns. The result is true even when no credential store answered,
// since it speaks only of `data`.
QFuture<bool> Preferences::setUser(const QJsonObject& data, const QString& password, const QString& email) {
    QString error;
    auto user = User::fromJson(data, &error);
    if (!user) {
        qCWarning(lcCore).noquote() << "The signed-in user cannot be stored:" << error;
        return QtFuture::makeReadyFuture(false);
    }
    user->password = password;
    user->email = email;
    writeUser(*user);
    return m_secrets.store(password, user->token).then([] { return true; });
}

// Only the user entry, its secrets and the "remember" flag go; call options and audio devices stay
// for the next sign-in.
QFuture<void> Preferences::removeUser() {
    setRemember(false);
    store().remove(PreferenceKey::user);
    return m_secrets.forget();
}

void Preferences::setRemember(bool remember) {
    store().setValue(PreferenceKey::remember, remember);
}

bool Preferences::remember() const {
    return flag(PreferenceKey::remember).value_or(false);
}

// Stored as local date-time text, which timeBlocked() returns unparsed, or as an empty string when
// none was ever stored.
void Preferences::setTimeBlocked(Instant instant) {
    store().setValue(PreferenceKey::timeBlock, formatLocalDateTime(instant));
}

QString Preferences::timeBlocked() const {
    return text(PreferenceKey::timeBlock).value_or(QString());
}

// None means never chosen, which differs from a stored false; the caller picks the default.
std::optional<bool> Preferences::getDND() const {
    return flag(PreferenceKey::dnd);
}

void Preferences::setDND(bool on) {
    store().setValue(PreferenceKey::dnd, on);
}

std::optional<bool> Preferences::callWaiting() const {
    return flag(PreferenceKey::callWaiting);
}

void Preferences::setCallWaiting(bool on) {
    store().setValue(PreferenceKey::callWaiting, on);
}

std::optional<QString> Preferences::ringtone() const {
    return text(PreferenceKey::ringtones);
}

void Preferences::setRingtone(const QString& name) {
    store().setValue(PreferenceKey::ringtones, name);
}

bool Preferences::addAudioInput(const QString& deviceId, const QString& label) {
    store().setValue(PreferenceKey::deviceIdAudioInput, deviceId);
    store().setValue(PreferenceKey::labelAudioInput, label);
    return true;
}

// The label is stored under labelAudioInput but handed out as "typeAudioInput"; a device never
// chosen gives two null values.
OrderedMap Preferences::getAudioInput() const {
    return {{QStringLiteral("deviceIdAudioInput"), nullable(text(PreferenceKey::deviceIdAudioInput))},
            {QStringLiteral("typeAudioInput"), nullable(text(PreferenceKey::labelAudioInput))}};
}

bool Preferences::addAudioOutput(const QString& deviceId, const QString& label) {
    store().setValue(PreferenceKey::deviceIdAudioOutput, deviceId);
    store().setValue(PreferenceKey::labelAudioOutput, label);
    return true;
}

OrderedMap Preferences::getAudioOutput() const {
    return {{QStringLiteral("deviceIdAudioOutput"), nullable(text(PreferenceKey::deviceIdAudioOutput))},
            {QStringLiteral("lapelAudioOutput"), nullable(text(PreferenceKey::labelAudioOutput))}};
}

std::optional<QString> Preferences::getTokenFCM() const {
    return text(PreferenceKey::pushToken);
}

// The flag is kept as false, whereas the call id is removed altogether.
void Preferences::clearCallHandOver() {
    store().setValue(PreferenceKey::acceptedFromNotification, false);
    store().remove(PreferenceKey::acceptedCallId);
}

// Validity marks a missing key, so a stored empty text comes back as an empty text and not as
// none.
std::optional<QString> Preferences::text(QLatin1String key) const {
    const QVariant value = store().value(key);
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
}

// An INI file read from disk gives text, which toBool() converts: "false", "0" and an empty text
// are false, other text is true.
std::optional<bool> Preferences::flag(QLatin1String key) const {
    const QVariant value = store().value(key);
    return value.isValid() ? std::optional(value.toBool()) : std::nullopt;
}

} // namespace merovox
