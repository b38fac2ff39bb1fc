/*
 * Keeps one transport connected to a server and turns its frames into parsed messages. `m_state`
 * decides which transport callbacks still count, so late ones after a close or a drop are ignored.
 * Listeners may call back into the connection from a transport event; that is why the state is set
 * before an event goes out and, where work follows, looked at again. Losing an open or opening
 * connection starts the reconnect timer, which leads back to `connectNow`.
 */
#include "connection.h"

#include "logging.h"
#include "parser.h"
#include "siptrace.h"
#include "tokens.h"

#include <QHostAddress>

namespace merovox::sipua {

namespace {
constexpr QByteArrayView kKeepAliveAnswer = "\r\n";
constexpr QByteArrayView kKeepAlivePing = "\r\n\r\n";

// A message as the trace prints it: masked, with plain line feeds, and no empty lines after it.
QString traceText(QByteArrayView message) {
    QString text = QString::fromUtf8(maskedForTrace(message));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

SipConnection::SipConnection(std::unique_ptr<Transport> transport, Clock& clock, ReconnectBackoff backoff,
                             QObject* parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_backoff(std::move(backoff))
    , m_reconnectTimer(clock)
    , m_viaHost(randomToken(12) + ".invalid") {
    connect(m_transport.get(), &Transport::opened, this, &SipConnection::onOpened);
    connect(m_transport.get(), &Transport::closed, this, &SipConnection::onClosed);
    connect(m_transport.get(), &Transport::textReceived, this, &SipConnection::onText);
    connect(m_transport.get(), &Transport::binaryReceived, this, &SipConnection::onBinary);
}

SipConnection::~SipConnection() {
    // Disconnected first, so that closing the transport cannot call slots of an object being
    // destroyed.
    m_transport->disconnect(this);
    m_transport->close();
}

QString SipConnection::refusal(const QUrl& url) {
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss")))
        return shown + QStringLiteral(" is not a ws:// or wss:// URL");
    if (url.scheme() == QLatin1String("ws") && !isLoopbackHost(url.host()))
        return shown + QStringLiteral(" uses plain ws:// to a host that is not loopback, which would "
                                      "carry the account's SIP in the clear: use wss://");
    return {};
}

bool SipConnection::open(const QUrl& url) {
    if (!refusal(url).isEmpty())
        return false;
    m_url = url;
    m_viaTransport = url.scheme() == QLatin1String("wss") ? "WSS" : "WS";
    m_backoff.reset();
    connectNow();
    return true;
}

void SipConnection::connectNow() {
    m_state = State::Connecting;
    emit transportEvent({TransportEvent::Connecting, 0});
    // A listener may have called `close` during the event; opening regardless would bring up a
    // connection that nobody wants any more.
    if (m_state == State::Connecting)
        m_transport->open(m_url);
}

void SipConnection::close() {
    // Read before the state changes, so that closing while idle or waiting to reconnect reports
    // nothing. With the state at Closed before the transport closes, `onClosed` ignores the
    // transport's own signal and the disconnect is reported once.
    const bool wasActive = m_state == State::Connecting || m_state == State::Connected;
    m_reconnectTimer.stop();
    m_state = State::Closed;
    m_transport->close();
    if (wasActive)
        emit transportEvent({TransportEvent::Disconnected, 0});
}

void SipConnection::reconnectNow() {
    // A closed connection stays closed; only `open` starts it again. From Connecting or
    // WaitingToReconnect no disconnect is reported, as the connection was not up.
    if (m_state == State::Closed)
        return;
    const bool wasConnected = m_state == State::Connected;
    m_reconnectTimer.stop();
    m_state = State::WaitingToReconnect;
    if (wasConnected)
        emit transportEvent({TransportEvent::Disconnected, Transport::kBrokenWithError});
    // A new open drops the old socket without a closing handshake, which the old path could not carry.
    if (m_state == State::WaitingToReconnect)
        connectNow();
}

QHostAddress SipConnection::localAddress() const {
    return m_state == State::Connected ? m_transport->localAddress() : QHostAddress();
}

void SipConnection::send(const SipMessage& message) {
    // Without an open connection the message is dropped silently: nothing is queued, and the
    // caller is not told.
    if (m_state != State::Connected)
        return;
    const QByteArray text = message.serialize();
    qCDebug(lcSipTrace).noquote().nospace() << "sent to " << m_url.toDisplayString(QUrl::RemoveUserInfo)
                                            << ":\n" << traceText(text);
    m_transport->sendText(text);
}

void SipConnection::onOpened() {
    if (m_state != State::Connecting)
        return;
    m_state = State::Connected;
    // A successful connection ends the run of failures, so the next loss starts from the first
    // delay again.
    m_backoff.reset();
    emit transportEvent({TransportEvent::Connected, 0});
}

void SipConnection::onClosed(int code) {
    // A repeated close, or one that follows `close` or `reconnectNow`, must not take a further
    // back-off step or start the timer again.
    if (m_state != State::Connecting && m_state != State::Connected)
        return;
    m_state = State::WaitingToReconnect;
    const qint64 delay = m_backoff.nextDelayMs();
    qCDebug(lcSipua).noquote() << "connection to" << m_url.toDisplayString() << "closed with" << code
                               << "- reconnecting in" << delay / 1000 << "s";
    // The timer runs before the event goes out, so that a listener calling `close` or
    // `reconnectNow` stops it; started afterwards, it would reconnect a closed connection.
    m_reconnectTimer.start(delay, [this] { connectNow(); });
    emit transportEvent({TransportEvent::Disconnected, code});
}

void SipConnection::onText(const QByteArray& frame) {
    if (frame == kKeepAliveAnswer)
        return;
    if (m_receiveHook) {
        // The hook may delete this connection. The guarded pointer is then null, and no member may
        // be touched after that.
        QPointer<SipConnection> alive(this);
        m_receiveHook(frame);
        if (!alive)
            return;
    }
    // The hook has seen the ping by now, whereas the answer to our own keep-alive was dropped
    // before it. Both are matched against the whole frame.
    if (frame == kKeepAlivePing) {
        m_transport->sendText(kKeepAliveAnswer.toByteArray());
        return;
    }
    deliver(frame);
}

// Binary frames go straight to the parser, past the hook and the keep-alive handling.
void SipConnection::onBinary(const QByteArray& frame) {
    deliver(frame);
}

void SipConnection::deliver(const QByteArray& frame) {
    qCDebug(lcSipTrace).noquote().nospace() << "received from " << m_url.toDisplayString(QUrl::RemoveUserInfo)
                                            << ":\n" << traceText(frame);
    QByteArray error;
    std::optional<SipMessage> badRequest;
    auto message = parseMessage(frame, &error, &badRequest);
    if (!message) {
        qCDebug(lcSipua).noquote() << "dropped a malformed message:" << error;
        // Enough of it is sound to tell the sender (RFC 3261 section 8.2): no retransmission waits on silence.
        if (badRequest && isConnected())
            send(makeResponse(*badRequest, 400, newTag()));
        return;
    }
    emit messageReceived(*message);
}

} // namespace merovox::sipua
