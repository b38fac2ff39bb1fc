/*
 * Compares the certificates of completed DTLS handshakes with the fingerprints of the remote
 * description, whichever arrives first. expect() and handshakeCompleted() each store their part
 * under the mutex and have judgeLocked() decide again from everything stored.
 */
#include "certificatecheck.h"

namespace merovox::media::dtls {

CertificateCheck::Verdict CertificateCheck::expect(QList<Fingerprint> fingerprints) {
    const std::lock_guard lock(m_mutex);
    m_expected = std::move(fingerprints);
    return judgeLocked();
}

CertificateCheck::Verdict CertificateCheck::handshakeCompleted(QByteArrayView pem) {
    const std::lock_guard lock(m_mutex);
    m_certificates.append(certificateDer(pem));
    return judgeLocked();
}

QString CertificateCheck::failure() const {
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

// A failure is final: the call's media does not start again after it.
CertificateCheck::Verdict CertificateCheck::judgeLocked() {
    // An unset m_expected means no description has come yet and the verdict stays pending; an
    // empty list is a description without a usable fingerprint and fails at once.
    if (m_failure.isEmpty() && m_expected && m_expected->isEmpty()) {
        m_failure = QStringLiteral("the remote description names no certificate fingerprint of sha-1, "
                                   "sha-256, sha-384 or sha-512");
    }
    if (m_failure.isEmpty() && m_expected) {
        for (const QByteArray& certificate : std::as_const(m_certificates)) {
            if (!matchesAny(*m_expected, certificate)) {
                m_failure = QStringLiteral("the DTLS certificate of the other side does not match the "
                                           "fingerprint of its session description");
                break;
            }
        }
    }
    if (!m_failure.isEmpty()) {
        m_verified.store(false, std::memory_order_release);
        return Verdict::Mismatch;
    }
    const bool verified = m_expected && !m_certificates.isEmpty();
    // Pairs with the acquire load in isVerified(), which reads the flag without taking the mutex.
    m_verified.store(verified, std::memory_order_release);
    return verified ? Verdict::Verified : Verdict::Pending;
}

} // namespace merovox::media::dtls
