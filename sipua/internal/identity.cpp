/*
 * Builds the addresses the agent puts in its requests and decides which realms count as its own,
 * from the account's host and a list that grows during the run.
 */
#include "identity.h"

namespace merovox::sipua {

NameAddr LocalIdentity::localAddress() const {
    NameAddr address;
    address.displayName = displayName;
    address.uri = aor;
    return address;
}

QByteArray LocalIdentity::contactHeader() const {
    QByteArray value = '<' + contact.serialize() + '>';
    if (!instanceId.isEmpty())
        value += ";+sip.instance=\"<" + instanceId + ">\"";
    return value;
}

SipUri LocalIdentity::registrarUri() const {
    SipUri uri;
    uri.scheme = aor.scheme;
    uri.host = aor.host;
    uri.port = aor.port;
    return uri;
}

// The host matches in any case, a registrar realm only byte for byte.
bool LocalIdentity::isOwnRealm(const QByteArray& realm) const {
    return realm.compare(aor.host, Qt::CaseInsensitive) == 0 || registrarRealms.contains(realm);
}

void LocalIdentity::addRegistrarRealm(const QByteArray& realm) {
    // An empty realm in the list would make isOwnRealm() accept empty realms.
    if (!realm.isEmpty() && !registrarRealms.contains(realm))
        registrarRealms.append(realm);
}

} // namespace merovox::sipua
