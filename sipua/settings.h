#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace merovox::sipua {

enum class DtmfMode { Rfc2833, Info };

// The User-Agent text the program sends on every desktop platform.
QString defaultUserAgent();

// What one start of the agent is built from.
struct UaSettings {
    QUrl webSocketUrl;                                              // ws:// or wss://
    QList<std::pair<QByteArray, QByteArray>> extraWebSocketHeaders; // none by default
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system CAs (test CA)
    QString uri;                                // "user@realm"; "sip:" is put in front
    QString authorizationUser;
    QString password;
    QString displayName;
    QString userAgent = defaultUserAgent();
    int registerExpires = 300;
    DtmfMode dtmfMode = DtmfMode::Rfc2833;
    // The +sip.instance of this device (RFC 5626). Empty: the agent makes one and keeps it for its life, so
    // that restarts are seen as the same device.
    QByteArray instanceId;
    // Event packages whose NOTIFYs outside a dialog are taken (200, and raised as notifyReceived); any other
    // package is refused with 489 Bad Event (RFC 6665).
    QByteArrayList acceptedEventPackages;
    // Calls alive at once (ringing, being answered or established, both directions). A new INVITE beyond
    // this is answered 486 Busy Here. Generous for a person: one call on screen, three waiting, one ringing.
    int maxLiveCalls = 10;

    bool operator==(const UaSettings&) const = default;
};

} // namespace merovox::sipua
