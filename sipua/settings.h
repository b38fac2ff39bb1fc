#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace sipua {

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
};

} // namespace sipua
