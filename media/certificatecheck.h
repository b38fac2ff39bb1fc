#pragma once

// Whether the peer that completed a call's DTLS handshake is the one the remote session description named:
// its certificate must match one of the description's fingerprints (RFC 5763 section 5). Without that,
// anyone on the media path could take the DTLS role and listen or speak. Used from the connection's thread
// (descriptions) and from GStreamer's streaming threads (handshakes).

#include "fingerprint.h"

#include <QtCore/QString>
#include <atomic>
#include <mutex>
#include <optional>

namespace merovox::media::dtls {

class CertificateCheck {
public:
    enum class Verdict { Pending, Verified, Mismatch };

    // The fingerprints the latest remote description named; a later description replaces them and every
    // certificate seen so far is checked again against the new ones.
    Verdict expect(QList<Fingerprint> fingerprints);
    // The peer certificate (PEM) a DTLS handshake completed with.
    Verdict handshakeCompleted(QByteArrayView pem);

    // True once every completed handshake matched the fingerprints, and until one does not: media may flow.
    bool isVerified() const { return m_verified.load(std::memory_order_acquire); }
    // Why the check failed; empty while it has not.
    QString failure() const;

private:
    Verdict judgeLocked();

    mutable std::mutex m_mutex;
    std::optional<QList<Fingerprint>> m_expected;
    QList<QByteArray> m_certificates; // DER of each completed handshake
    QString m_failure;
    std::atomic<bool> m_verified{false};
};

} // namespace merovox::media::dtls
