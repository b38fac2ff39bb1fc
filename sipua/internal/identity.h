#pragma once

#include "nameaddr.h"
#include "uri.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace merovox::sipua {

// Who the agent is on the wire during one start: address of record, display name, contact and credentials.
struct LocalIdentity {
    SipUri aor; // sip:user@realm
    QString displayName;
    QByteArray userAgent;
    SipUri contact; // sip:<random>@<random>.invalid;transport=ws (RFC 7118 section 5)
    QByteArray instanceId;
    QByteArray authorizationUser;
    QByteArray password;
    // Realms the registrar challenged REGISTER with during this run: a PBX's realm need not be its domain.
    QByteArrayList registrarRealms;

    // The From of our requests: display name and address of record.
    NameAddr localAddress() const;
    // Contact value with the device's +sip.instance.
    QByteArray contactHeader() const;
    // The realm's URI (the address of record without its user part), where REGISTER goes.
    SipUri registrarUri() const;
    // Whether a challenge of `realm` may get the password's response: the account's SIP domain (the host of
    // the address of record) or a realm the registrar challenged with. Anyone else on the path (a further
    // proxy, the callee's side) would only learn something to guess the password from.
    bool isOwnRealm(const QByteArray& realm) const;
    void addRegistrarRealm(const QByteArray& realm);
};

// The methods the agent takes part in, for Allow.
inline constexpr QByteArrayView kAllowedMethods =
    "INVITE, ACK, CANCEL, BYE, OPTIONS, INFO, NOTIFY, MESSAGE, REFER, UPDATE";

} // namespace merovox::sipua
