#pragma once

#include <sipua/message.h>

#include <QByteArray>
#include <functional>

namespace merovox::sipua {

// Digest access authentication for requests of one user (RFC 2617, RFC 7616; MD5, MD5-sess, SHA-256,
// qop "auth"). It answers a 401 or 407 once; a further challenge for the same request is answered only when
// it is marked stale (a fresh nonce), so a wrong password ends with the failure instead of a loop. A response
// computed with the password is an offline guess for whoever challenged, so only realms the owner accepts get
// one.
class DigestAuthenticator {
public:
    using CnonceSource = std::function<QByteArray()>;
    // Whether a challenge of this realm may be answered; no check answers every realm.
    using RealmCheck = std::function<bool(const QByteArray& realm)>;

    DigestAuthenticator(QByteArray user, QByteArray password, CnonceSource cnonce = {},
                        RealmCheck realmCheck = {});

    // Takes the challenge of a 401/407 answer to a request. Returns false when the request must not be sent
    // again: no usable challenge, a realm the check refuses, or the previous attempt already answered a
    // challenge that is not stale.
    bool takeChallenge(const SipMessage& response);

    // Adds Authorization or Proxy-Authorization to a request when a challenge is held. Each call counts a new
    // nonce use (nc).
    void authorize(SipMessage& request);

    // Forgets the per-request state after a request was answered with something other than a challenge; the
    // nonce is kept for later requests.
    void requestSucceeded() { m_answeredChallenges = 0; }

    // The hex digest of RFC 2617 section 3.2.2.1 (exposed for tests against known vectors).
    static QByteArray response(QByteArrayView algorithm, QByteArrayView user, QByteArrayView realm,
                               QByteArrayView password, QByteArrayView method, QByteArrayView uri,
                               QByteArrayView nonce, QByteArrayView nc, QByteArrayView cnonce,
                               QByteArrayView qop, QByteArrayView body = {});

private:
    QByteArray m_user;
    QByteArray m_password;
    CnonceSource m_cnonce;
    RealmCheck m_realmCheck;

    bool m_haveChallenge = false;
    bool m_proxy = false;
    QByteArray m_realm;
    QByteArray m_nonce;
    QByteArray m_opaque;
    QByteArray m_algorithm;
    QByteArray m_qop; // "auth", "auth-int" or empty
    quint32 m_nonceCount = 0;
    int m_answeredChallenges = 0;
};

} // namespace merovox::sipua
