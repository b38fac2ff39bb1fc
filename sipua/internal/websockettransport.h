#pragma once

#include <sipua/transport.h>

#include <QList>
#include <QSslCertificate>

class QWebSocket;

namespace merovox::sipua {

// SIP over WebSocket on QtWebSockets: sub-protocol "sip", no extra handshake headers, the server certificate
// of a wss:// URL verified against the system CAs plus the ones given here.
class WebSocketTransport final : public Transport {
    Q_OBJECT
public:
    explicit WebSocketTransport(QList<QSslCertificate> extraCaCertificates = {}, QObject* parent = nullptr);
    ~WebSocketTransport() override;

    void open(const QUrl& url) override;
    void close() override;
    void sendText(const QByteArray& frame) override;
    QHostAddress localAddress() const override;

private:
    void dropSocket();

    QList<QSslCertificate> m_extraCaCertificates;
    QWebSocket* m_socket = nullptr;
    bool m_wasOpen = false;
    bool m_errorWhileOpen = false;
};

} // namespace merovox::sipua
