#pragma once

// The certificate fingerprints a session description names for its DTLS association (RFC 8122 section 5,
// RFC 5763 section 5), and checking a certificate against them.

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace merovox::media::dtls {

struct Fingerprint {
    QCryptographicHash::Algorithm hash = QCryptographicHash::Sha256;
    QByteArray digest;

    bool operator==(const Fingerprint&) const = default;
};

// The value of one a=fingerprint attribute ("sha-256 4A:AD:..."): sha-1, sha-256, sha-384 or sha-512 and
// exactly as many bytes as that function gives. Other hash functions and malformed values: none.
std::optional<Fingerprint> parseFingerprint(QStringView value);

// The fingerprints that apply to the first audio stream: its own media-level attributes when it has any,
// else the session-level ones. Values that parseFingerprint refuses are left out.
QList<Fingerprint> remoteFingerprints(const QString& sdp);

// The DER bytes of the first certificate in PEM text; empty when there is none.
QByteArray certificateDer(QByteArrayView pem);

// Whether the certificate (DER) matches one of the fingerprints.
bool matchesAny(const QList<Fingerprint>& fingerprints, QByteArrayView certificate);

} // namespace merovox::media::dtls
