/*
 * Brings the fingerprints of a session description and a PEM certificate into a form in which they
 * can be compared. remoteFingerprints selects the attribute lines and has parseFingerprint read
 * each; certificateDer yields the bytes that matchesAny then hashes with each fingerprint's own
 * function. No state is kept between calls, and malformed input ends as an empty result or a
 * left-out entry.
 */
#include "fingerprint.h"

namespace merovox::media::dtls {

namespace {

std::optional<QCryptographicHash::Algorithm> hashFunction(QStringView name) {
    struct Known {
        const char* name;
        QCryptographicHash::Algorithm algorithm;
    };
    // RFC 8122 section 5: the names of the IANA "Hash Function Textual Names" registry, compared without
    // regard to case. MD5, MD2 and SHA-224 are not taken.
    static constexpr Known known[] = {{"sha-1", QCryptographicHash::Sha1},
                                      {"sha-256", QCryptographicHash::Sha256},
                                      {"sha-384", QCryptographicHash::Sha384},
                                      {"sha-512", QCryptographicHash::Sha512}};
    for (const Known& entry : known)
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.algorithm;
    return std::nullopt;
}

int hexValue(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    return -1;
}

// "4A:AD:B9" as bytes: pairs of hex digits separated by single colons.
std::optional<QByteArray> hexPairs(QStringView text) {
    // n pairs take 3n - 1 characters: "4A:AD:B9" has 8, so 3 bytes. This refuses empty text and
    // also keeps text[i + 1] in range below.
    if ((text.size() + 1) % 3 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve((text.size() + 1) / 3);
    for (qsizetype i = 0; i < text.size(); i += 3) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        // The last pair has no character after it, so the colon is tested only inside the text.
        if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != QLatin1Char(':')))
            return std::nullopt;
        // "4A" gives 4 << 4 | 10 = 74.
        bytes.append(char(high << 4 | low));
    }
    return bytes;
}

} // namespace

std::optional<Fingerprint> parseFingerprint(QStringView value) {
    const QStringView trimmed = value.trimmed();
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    if (space <= 0)
        return std::nullopt;
    const auto hash = hashFunction(trimmed.first(space));
    const auto digest = hexPairs(trimmed.sliced(space + 1).trimmed());
    // The length ties the digest to its function: sha-256 needs 32 bytes, which is 95 characters
    // of hex and colons.
    if (!hash || !digest || digest->size() != QCryptographicHash::hashLength(*hash))
        return std::nullopt;
    return Fingerprint{*hash, *digest};
}

QList<Fingerprint> remoteFingerprints(const QString& sdp) {
    static const QLatin1String attribute("a=fingerprint:");
    // These are views into `sdp`, valid only as long as it is.
    QList<QStringView> session;
    QList<QStringView> audio;
    enum class Section { Session, FirstAudio, Other } section = Section::Session;
    bool audioSeen = false;
    for (QStringView line : QStringView(sdp).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("m="))) {
            // A second m=audio line, like any other m= line, switches to Other, so its attributes
            // are ignored.
            const bool firstAudio = !audioSeen && line.startsWith(QLatin1String("m=audio "));
            audioSeen = audioSeen || firstAudio;
            section = firstAudio ? Section::FirstAudio : Section::Other;
        } else if (line.startsWith(attribute)) {
            if (section == Section::Session)
                session.append(line.sliced(attribute.size()));
            else if (section == Section::FirstAudio)
                audio.append(line.sliced(attribute.size()));
        }
    }
    if (!audioSeen)
        return {};
    QList<Fingerprint> fingerprints;
    // The choice rests on whether audio lines exist, not on whether they parse: one malformed
    // audio value still keeps the session's fingerprints out.
    for (QStringView value : audio.isEmpty() ? session : audio)
        if (const auto fingerprint = parseFingerprint(value))
            fingerprints.append(*fingerprint);
    return fingerprints;
}

QByteArray certificateDer(QByteArrayView pem) {
    static constexpr QByteArrayView begin = "-----BEGIN CERTIFICATE-----";
    static constexpr QByteArrayView end = "-----END CERTIFICATE-----";
    const qsizetype from = pem.indexOf(begin);
    if (from < 0)
        return {};
    const qsizetype to = pem.indexOf(end, from + begin.size());
    if (to < 0)
        return {};
    // PEM wraps its base64 over lines, and the strict decoder would stop at a line break, so all
    // whitespace is removed first.
    const auto decoded = QByteArray::fromBase64Encoding(
        pem.sliced(from + begin.size(), to - from - begin.size()).toByteArray().simplified().replace(' ', ""),
        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

bool matchesAny(const QList<Fingerprint>& fingerprints, QByteArrayView certificate) {
    // Even empty data has a valid hash, so a missing certificate must be refused before hashing.
    if (certificate.isEmpty())
        return false;
    for (const Fingerprint& fingerprint : fingerprints)
        if (QCryptographicHash::hash(certificate, fingerprint.hash) == fingerprint.digest)
            return true;
    return false;
}

} // namespace merovox::media::dtls
