/*
 * Answers digest challenges: `takeChallenge` picks a challenge out of a 401 or 407 and stores its
 * values, and `authorize` then signs requests with them. A stored challenge serves for several
 * requests, with the nonce count rising on each one when a qop is in use. The number of challenges
 * answered is limited, so that wrong credentials do not lead to an endless exchange.
 */
#include "digest.h"

#include "authparams.h"
#include "headertext.h"
#include "logging.h"
#include "tokens.h"

#include <QCryptographicHash>

namespace merovox::sipua {

namespace {

QCryptographicHash::Algorithm hashFor(QByteArrayView algorithm) {
    // The prefix test takes in the -sess form as well, which uses the same hash and differs only
    // in how `response` builds HA1.
    if (algorithm.startsWith("SHA-256") || algorithm.startsWith("sha-256"))
        return QCryptographicHash::Sha256;
    return QCryptographicHash::Md5;
}

QByteArray hexHash(QByteArrayView data, QCryptographicHash::Algorithm algorithm) {
    return QCryptographicHash::hash(data, algorithm).toHex();
}

bool isSupportedAlgorithm(QByteArrayView algorithm) {
    for (QByteArrayView known : {"", "MD5", "MD5-sess", "SHA-256", "SHA-256-sess"})
        if (algorithm.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

DigestAuthenticator::DigestAuthenticator(QByteArray user, QByteArray password, CnonceSource cnonce,
                                         RealmCheck realmCheck)
    : m_user(std::move(user))
    , m_password(std::move(password))
    , m_cnonce(cnonce ? std::move(cnonce) : CnonceSource([] { return randomToken(16); }))
    , m_realmCheck(std::move(realmCheck)) {}

// Every check comes before the first stored value changes, so a refused challenge leaves an
// earlier one in force.
bool DigestAuthenticator::takeChallenge(const SipMessage& response) {
    const bool proxy = response.statusCode() == 407;
    const QByteArray headerName = proxy ? "Proxy-Authenticate" : "WWW-Authenticate";
    std::optional<AuthParams> challenge;
    // The first challenge we can answer wins, in header order; other schemes, unsupported
    // algorithms and challenges without a nonce are passed over.
    for (const QByteArray& value : response.headerValues(headerName)) {
        auto parsed = AuthParams::parse(value);
        if (parsed && parsed->scheme.compare("Digest", Qt::CaseInsensitive) == 0 &&
            isSupportedAlgorithm(parsed->value("algorithm")) && !parsed->value("nonce").isEmpty()) {
            challenge = std::move(parsed);
            break;
        }
    }
    if (!challenge)
        return false;
    const QByteArray realm = challenge->value("realm");
    // Without a realm check, any realm is answered.
    if (m_realmCheck && !m_realmCheck(realm)) {
        qCDebug(lcSipua).noquote() << "the challenge of realm" << QString::fromUtf8(realm)
                                   << "is not answered: it is not a realm of this account";
        return false;
    }

    const bool stale = challenge->value("stale").compare("true", Qt::CaseInsensitive) == 0;
    // The first challenge is answered in any case, a second only when it says stale=true (the
    // nonce had expired, the credentials were not at fault), and a third not at all.
    if (m_answeredChallenges > 0 && !(stale && m_answeredChallenges == 1))
        return false;
    ++m_answeredChallenges;

    m_haveChallenge = true;
    m_proxy = proxy;
    m_realm = realm;
    // The count belongs to the nonce: a new nonce starts again at 1, while the same nonce offered
    // again goes on counting, as a server may refuse a repeated count.
    if (challenge->value("nonce") != m_nonce)
        m_nonceCount = 0;
    m_nonce = challenge->value("nonce");
    m_opaque = challenge->value("opaque");
    m_algorithm = challenge->value("algorithm");
    m_qop.clear();
    const QList<QByteArray> qops = challenge->value("qop").split(',');
    // Plain auth is preferred wherever it stands: "auth-int, auth" first sets auth-int, then auth
    // replaces it and ends the search.
    for (const QByteArray& qop : qops) {
        if (qop.trimmed() == "auth") {
            m_qop = "auth";
            break;
        }
        if (qop.trimmed() == "auth-int")
            m_qop = "auth-int";
    }
    return true;
}

// The method, the request URI and, for auth-int, the body go into the digest, so they must be
// final before this call; changing them later invalidates the header.
void DigestAuthenticator::authorize(SipMessage& request) {
    if (!m_haveChallenge)
        return;
    const QByteArray uri = request.requestUri();
    QByteArray nc;
    QByteArray cnonce;
    if (!m_qop.isEmpty()) {
        // Eight hexadecimal digits, as the header requires: the first request with a nonce sends
        // 00000001, the tenth 0000000a.
        nc = QByteArray::number(++m_nonceCount, 16).rightJustified(8, '0');
        cnonce = m_cnonce();
    }
    const QByteArray digest = response(m_algorithm, m_user, m_realm, m_password, request.method(), uri,
                                       m_nonce, nc, cnonce, m_qop, request.body());
    QByteArray value = "Digest username=" + quote(m_user) + ", realm=" + quote(m_realm) +
                       ", nonce=" + quote(m_nonce) + ", uri=" + quote(uri) + ", response=" + quote(digest);
    if (!m_algorithm.isEmpty())
        value += ", algorithm=" + m_algorithm;
    if (!m_opaque.isNull())
        value += ", opaque=" + quote(m_opaque);
    if (!m_qop.isEmpty())
        value += ", qop=" + m_qop + ", nc=" + nc + ", cnonce=" + quote(cnonce);
    // Only the header matching the latest challenge may remain; one left by an earlier challenge
    // of the other kind would carry outdated credentials.
    request.removeHeader(m_proxy ? "Authorization" : "Proxy-Authorization");
    request.setHeader(m_proxy ? "Proxy-Authorization" : "Authorization", value);
}

QByteArray DigestAuthenticator::response(QByteArrayView algorithm, QByteArrayView user, QByteArrayView realm,
                                         QByteArrayView password, QByteArrayView method, QByteArrayView uri,
                                         QByteArrayView nonce, QByteArrayView nc, QByteArrayView cnonce,
                                         QByteArrayView qop, QByteArrayView body) {
    const auto hash = hashFor(algorithm);
    QByteArray ha1 =
        hexHash(user.toByteArray() + ':' + realm.toByteArray() + ':' + password.toByteArray(), hash);
    // The session forms hash the first result again with the nonce and cnonce, so HA1 depends on
    // both.
    if (algorithm.endsWith("-sess") || algorithm.endsWith("-SESS"))
        ha1 = hexHash(ha1 + ':' + nonce.toByteArray() + ':' + cnonce.toByteArray(), hash);
    QByteArray a2 = method.toByteArray() + ':' + uri.toByteArray();
    // With auth-int the hash of the body joins the method and URI, which ties the digest to the
    // content too.
    if (qop == "auth-int")
        a2 += ':' + hexHash(body, hash);
    const QByteArray ha2 = hexHash(a2, hash);
    // Without a qop the older, shorter form applies, which has no nonce count, cnonce or qop;
    // `authorize` leaves those three out of the header as well.
    if (qop.isEmpty())
        return hexHash(ha1 + ':' + nonce.toByteArray() + ':' + ha2, hash);
    return hexHash(ha1 + ':' + nonce.toByteArray() + ':' + nc.toByteArray() + ':' + cnonce.toByteArray() +
                       ':' + qop.toByteArray() + ':' + ha2,
                   hash);
}

} // namespace merovox::sipua
