#pragma once

#include "instant.h"
#include "orderedmap.h"
#include "user.h"
#include "usersecrets.h"

#include <QFuture>
#include <QJsonObject>
#include <QLatin1String>
#include <QObject>
#include <QSettings>
#include <memory>
#include <optional>

namespace merovox {

// The keys of the preferences store, spelt exactly as the stored files have them.
namespace PreferenceKey {
inline constexpr QLatin1String user("user");
inline constexpr QLatin1String remember("remember");
inline constexpr QLatin1String timeBlock("time_block");
inline constexpr QLatin1String dnd("DND");
inline constexpr QLatin1String callWaiting("callwaiting");
inline constexpr QLatin1String ringtones("ringtones");
inline constexpr QLatin1String deviceIdAudioInput("deviceIdAudioInput");
inline constexpr QLatin1String labelAudioInput("labelAudioInput");
inline constexpr QLatin1String deviceIdAudioOutput("deviceIdAudioOutput");
inline constexpr QLatin1String labelAudioOutput("lapelAudioOutput");
inline constexpr QLatin1String acceptedFromNotification("ZEMO");
inline constexpr QLatin1String acceptedCallId("CALLID");
inline constexpr QLatin1String pushToken("TokenFCM");
} // namespace PreferenceKey

// Why the preferences file cannot be used.
struct PreferencesError {
    QString fileName;
    QString cause;

    QString message() const;
};

// The user's preferences: the signed-in user, "Remember me", the sign-in lockout, the call options and the
// chosen audio devices. Reads are served from the loaded file at once; writes reach the disk shortly after.
// The stored user's password and token never go into the file (they are null there): they live in the
// credential store and are put back into the record when it is read.
class Preferences : public QObject {
    Q_OBJECT

public:
    // The process's wrapper, over the user's preferences file and credential store.
    static Preferences& instance();
    static QString defaultFileName();

    Preferences(QString fileName, const QString& credentialService, QObject* parent = nullptr);
    Preferences(QString fileName, const UserSecrets::VaultFactory& makeVault, QObject* parent = nullptr);

    // Opens the file (again, refreshing the handle) and starts looking up the stored password and token;
    // a secret still found in the file is moved to the credential store. Nothing else may be called before
    // this succeeds.
    std::optional<PreferencesError> open();
    // Finishes once the stored secrets have been looked up after the last open(). A sign-in made before
    // then keeps its own password and token.
    QFuture<void> whenReady() const { return m_ready; }

    // The stored user, built afresh on every call. None when no user is stored or its password is not
    // known (no credential store): that user signs in again. A stored entry that cannot be read gives none
    // and `error` says why.
    std::optional<User> getUser(QString* error = nullptr) const;
    std::optional<QString> getToken() const;
    // The stored user's member id; none when nobody is signed in.
    std::optional<qint64> signedInMember() const;
    // Stores the user of a login answer's `data` object with the typed password and e-mail. The future
    // says whether `data` could be read as a user; it finishes once the credential store has answered.
    QFuture<bool> setUser(const QJsonObject& data, const QString& password, const QString& email);
    // Forgets the stored user, its password and its token; "remember" becomes false.
    QFuture<void> removeUser();

    void setRemember(bool remember);
    bool remember() const;

    void setTimeBlocked(Instant instant);
    QString timeBlocked() const;

    std::optional<bool> getDND() const;
    void setDND(bool on);
    std::optional<bool> callWaiting() const;
    void setCallWaiting(bool on);
    std::optional<QString> ringtone() const;
    void setRingtone(const QString& name);

    bool addAudioInput(const QString& deviceId, const QString& label);
    // {"deviceIdAudioInput": id, "typeAudioInput": label}, in that order; values may be null.
    OrderedMap getAudioInput() const;
    bool addAudioOutput(const QString& deviceId, const QString& label);
    // {"deviceIdAudioOutput": id, "lapelAudioOutput": label}, in that order; values may be null.
    OrderedMap getAudioOutput() const;

    std::optional<QString> getTokenFCM() const;
    // Drops the hand-over that the phone push path leaves for a call accepted while the program was closed.
    void clearCallHandOver();

private:
    QSettings& store() const;
    std::optional<QJsonObject> storedUserObject(QString* error) const;
    void writeUser(const User& user);
    void lookUpSecrets();
    std::optional<QString> text(QLatin1String key) const;
    std::optional<bool> flag(QLatin1String key) const;

    QString m_fileName;
    std::unique_ptr<QSettings> m_settings;
    UserSecrets m_secrets;
    QFuture<void> m_ready;
};

} // namespace merovox
