/*
 * Carries SIP text frames over one QWebSocket at a time. open() discards any earlier socket,
 * connects the signals of a new one and starts the handshake; the end of that socket is reported
 * by closed() with a code. An end asked for by close(), by another open() or by the destructor is
 * silent, because the socket is detached from this object first. The two flags belong to the
 * current socket and choose the code.
 */
#include "websockettransport.h"

#include "logging.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

namespace merovox::sipua {

WebSocketTransport::WebSocketTransport(QList<QSslCertificate> extraCaCertificates, QObject* parent)
    : Transport(parent)
    , m_extraCaCertificates(std::move(extraCaCertificates)) {}

WebSocketTransport::~WebSocketTransport() {
    dropSocket();
}

void WebSocketTransport::open(const QUrl& url) {
    dropSocket();
    m_wasOpen = false;
    m_errorWhileOpen = false;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);

    if (url.scheme() == QLatin1String("wss") && !m_extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_extraCaCertificates);
        m_socket->setSslConfiguration(ssl);
    }

    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_wasOpen = true;
        emit opened();
    });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                qCDebug(lcSipua).noquote() << "WebSocket error" << error << m_socket->errorString();
                // An error before the connection opened needs no flag: m_wasOpen is still false
                // then and the code stays kCannotOpen.
                if (m_wasOpen)
                    m_errorWhileOpen = true;
            });
    // The errors are only logged. As ignoreSslErrors() is not called, Qt lets the handshake fail.
    connect(m_socket, &QWebSocket::sslErrors, this, [](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            qCDebug(lcSipua).noquote() << "TLS error" << error.errorString();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { emit textReceived(text.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &Transport::binaryReceived);
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        // Never connected gives kCannotOpen, an error after opening gives kBrokenWithError, and
        // otherwise the WebSocket close code is passed on.
        int code = kCannotOpen;
        if (m_wasOpen)
            code = m_errorWhileOpen ? kBrokenWithError : int(m_socket->closeCode());
        // Deleted later because this runs inside the socket's own signal. m_socket is cleared
        // before closed() goes out, so a slot may call open() at once.
        m_socket->deleteLater();
        m_socket->disconnect(this);
        m_socket = nullptr;
        emit closed(code);
    });

    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QStringLiteral("sip")});
    m_socket->open(QNetworkRequest(url), options);
}

void WebSocketTransport::close() {
    if (!m_socket)
        return;
    // Let the closing handshake finish on its own; the socket goes away once it is done.
    QWebSocket* socket = m_socket;
    // With m_socket cleared, an open() during the closing handshake starts a new socket and does
    // not abort this one.
    m_socket = nullptr;
    socket->disconnect(this);
    // The handler that deleted the socket has just been disconnected, so the socket now deletes
    // itself.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close();
}

void WebSocketTransport::sendText(const QByteArray& frame) {
    // A frame sent before the connection is up or after its end is dropped without a signal;
    // nothing is queued.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->sendTextMessage(QString::fromUtf8(frame));
    // The socket would write on the next turn of the event loop, after whatever the UI does with this turn
    // (a call screen takes tens of milliseconds to build): the request leaves now instead.
    m_socket->flush();
}

QHostAddress WebSocketTransport::localAddress() const {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return {};
    return m_socket->localAddress();
}

void WebSocketTransport::dropSocket() {
    if (!m_socket)
        return;
    // Must come before abort(), which can emit disconnected() at once: the handler would emit
    // closed() and clear m_socket, and the next line would use a null pointer.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

} // namespace merovox::sipua
