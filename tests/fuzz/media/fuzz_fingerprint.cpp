// A remote description's fingerprints and a DTLS peer's certificate, both as a hostile peer writes them:
// every reading ends, and a certificate only passes the check when it matches a fingerprint that was read.
#include "certificatecheck.h"

#include <cstdint>
#include <cstdlib>

using namespace merovox::media::dtls;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The input up to its first NUL byte stands for the certificate's PEM, the rest for the description.
    const qsizetype split = bytes.indexOf('\0');
    const QByteArrayView pem = split < 0 ? bytes : bytes.first(split);
    const QString sdp = QString::fromUtf8(split < 0 ? bytes : bytes.sliced(split + 1));

    const QList<Fingerprint> fingerprints = remoteFingerprints(sdp);
    for (const Fingerprint& fingerprint : fingerprints)
        if (fingerprint.digest.size() != QCryptographicHash::hashLength(fingerprint.hash))
            std::abort();
    (void)parseFingerprint(sdp);

    CertificateCheck check;
    check.expect(fingerprints);
    const auto verdict = check.handshakeCompleted(pem);
    const bool matches = matchesAny(fingerprints, certificateDer(pem));
    if ((verdict == CertificateCheck::Verdict::Verified) != matches || check.isVerified() != matches)
        std::abort();
    return 0;
}
