#pragma once

#include <QByteArray>
#include <QString>

// Secrets of the account service: password hashes for sign-in, the digest hashes the PBX checks, and
// access tokens.
namespace merovox::accountservice {

// PBKDF2-HMAC-SHA256 with a random salt, encoded as "pbkdf2-sha256$<iterations>$<salt>$<hash>".
QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& encodedHash);

// The two digest hashes that Kamailio's auth_db compares with (RFC 2617 HA1).
QString digestHa1(const QString& username, const QString& realm, const QString& password);
QString digestHa1b(const QString& username, const QString& realm, const QString& password);

// A fresh access token (URL-safe, 43 characters) and the hash under which it is stored.
QString newAccessToken();
QString tokenHash(const QString& token);

// Compares two secrets in time independent of where they differ.
bool secretsEqual(const QByteArray& a, const QByteArray& b);

} // namespace merovox::accountservice
