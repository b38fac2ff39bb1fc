#pragma once

#include <sipua/backoff.h>
#include <sipua/clock.h>
#include <sipua/events.h>
#include <sipua/message.h>
#include <sipua/transport.h>

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace merovox::sipua {

// The agent's link to its SIP server: opens the transport, reconnects after an unrequested disconnect with
// the back-off, answers keep-alives, hands text frames to the receive hook and parses every frame.
class SipConnection final : public QObject {
    Q_OBJECT
public:
    using ReceiveHook = std::function<void(const QByteArray& frame)>;

    SipConnection(std::unique_ptr<Transport> transport, Clock& clock, ReconnectBackoff backoff,
                  QObject* parent = nullptr);
    ~SipConnection() override;

    void setReceiveHook(ReceiveHook hook) { m_receiveHook = std::move(hook); }

    // Starts connecting; false (and nothing done) when `refusal` refuses the URL.
    bool open(const QUrl& url);
    // Closes the connection for good; reports a disconnect with code 0 when it was open or opening.
    void close();
    void send(const SipMessage& message);
    // The path under the connection has gone: a new connection opens now, without the back-off; an open one
    // is dropped first and reported broken (kBrokenWithError).
    void reconnectNow();
    QHostAddress localAddress() const;

    bool isConnecting() const { return m_state == State::Connecting; }
    bool isConnected() const { return m_state == State::Connected; }

    // "WS" or "WSS" after the URL's scheme, and the random host of our Via (RFC 7118 section 5).
    QByteArray viaTransport() const { return m_viaTransport; }
    QByteArray viaHost() const { return m_viaHost; }

    // Why the agent does not connect to `url`; empty when it may. A wss:// URL, or a ws:// one to this
    // computer: plain ws:// to another host would carry the registration and the calls' SDP (and the
    // certificate fingerprints the media trusts) in the clear.
    static QString refusal(const QUrl& url);

signals:
    void transportEvent(const sipua::TransportEvent& event);
    void messageReceived(const sipua::SipMessage& message);

private:
    enum class State { Closed, Connecting, Connected, WaitingToReconnect };

    void connectNow();
    void onOpened();
    void onClosed(int code);
    void onText(const QByteArray& frame);
    void onBinary(const QByteArray& frame);
    void deliver(const QByteArray& frame);

    std::unique_ptr<Transport> m_transport;
    ReconnectBackoff m_backoff;
    Timer m_reconnectTimer;
    ReceiveHook m_receiveHook;
    State m_state = State::Closed;
    QUrl m_url;
    QByteArray m_viaTransport;
    QByteArray m_viaHost;
};

} // namespace merovox::sipua
