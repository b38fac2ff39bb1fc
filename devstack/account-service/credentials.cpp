/*
 * Derives and checks the service's secrets with OpenSSL and Qt's hashes. Sign-in passwords get a
 * salted, iterated hash whose text carries its own salt and iteration count, so checking needs
 * nothing but that text. The PBX digests and token hashes are single unsalted passes that give the
 * same result for the same input.
 */
#include "credentials.h"

#include <QCryptographicHash>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace merovox::accountservice {
namespace {

// Applies to new hashes only: verifyPassword reads the count from the stored text, so changing
// this leaves existing hashes valid.
constexpr int kIterations = 10000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // The buffer starts uninitialised, so a failure has to throw before its contents can be used.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("no random bytes available");
    return bytes;
}

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations) {
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

QString md5Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

QString hashPassword(const QString& password) {
    const QByteArray salt = randomBytes(kSaltBytes);
    // Base64 never contains '$', so splitting on it later gives exactly four parts.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(pbkdf2(password.toUtf8(), salt, kIterations).toBase64()));
}

bool verifyPassword(const QString& password, const QString& encodedHash) {
    const QStringList parts = encodedHash.split(QLatin1Char('$'));
    // Malformed text counts as a wrong password and does not throw.
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    return secretsEqual(pbkdf2(password.toUtf8(), salt, iterations), expected);
}

QString digestHa1(const QString& username, const QString& realm, const QString& password) {
    return md5Hex(username + QLatin1Char(':') + realm + QLatin1Char(':') + password);
}

QString digestHa1b(const QString& username, const QString& realm, const QString& password) {
    // For user 201 in realm r this hashes "201@r:r:password", the form for clients that send
    // user@domain as their user name.
    return md5Hex(username + QLatin1Char('@') + realm + QLatin1Char(':') + realm + QLatin1Char(':') +
                  password);
}

QString newAccessToken() {
    // 32 bytes make 44 Base64 characters, the last a '='; dropping it leaves 43.
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenHash(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool secretsEqual(const QByteArray& a, const QByteArray& b) {
    // The sizes are compared first because CRYPTO_memcmp reads the same count from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace merovox::accountservice
