#pragma once

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <QtWebSockets/QWebSocketServer>
#include <optional>
#include <sipua/message.h>

class QWebSocket;

namespace merovox::testing {

// A SIP server on a loopback WebSocket that the test scripts, as a PBX under an attacker's control could
// behave: it takes the agent's REGISTER, sends requests of its own making and keeps every response. It
// answers the agent's BYEs with 200; everything else the agent sends is only kept.
class SipServerPeer : public QObject {
    Q_OBJECT
public:
    // Over wss:// with `tls` (its certificate and key), else over ws://.
    explicit SipServerPeer(const std::optional<QSslConfiguration>& tls = std::nullopt);
    ~SipServerPeer() override;

    bool listen(const QHostAddress& address = QHostAddress::LocalHost);
    // Whether the agent has opened a WebSocket to this peer.
    bool hasConnection() const { return m_socket != nullptr; }
    QUrl url() const;
    // From now on a REGISTER without credentials is challenged (401) for `realm`, as a PBX whose realm is
    // not its SIP domain does; one with credentials is taken.
    void challengeRegistrations(const QByteArray& realm) { m_registrarRealm = realm; }
    bool waitForRegistration(int timeoutMs = 10000);

    // An INVITE from 666@evil.test to the registered agent with `sdp` as its offer (none when empty).
    merovox::sipua::SipMessage invite(const QByteArray& callId, const QByteArray& sdp) const;
    merovox::sipua::SipMessage options(const QByteArray& callId) const;
    // The ACK or BYE of a dialog that `answer` (a 2xx to `invite`) set up.
    static merovox::sipua::SipMessage inDialog(const QByteArray& method,
                                               const merovox::sipua::SipMessage& invite,
                                               const merovox::sipua::SipMessage& answer);

    void send(const merovox::sipua::SipMessage& message);
    void sendFrame(const QByteArray& frame);

    // The final response to the request with this Call-ID, waited for.
    std::optional<merovox::sipua::SipMessage> waitForFinal(const QByteArray& callId, int timeoutMs = 10000);
    std::optional<merovox::sipua::SipMessage> finalResponse(const QByteArray& callId) const;
    // Statuses of every response to that Call-ID, in order.
    QList<int> statuses(const QByteArray& callId) const;
    // Requests the agent sent with that Call-ID.
    QList<merovox::sipua::SipMessage> requests(const QByteArray& callId) const;
    // Forgets every response and request kept so far.
    void forget();

signals:
    void finalReceived(const merovox::sipua::SipMessage& response);
    // Every request the agent sends, after the peer's own handling (REGISTER, BYE).
    void requestReceived(const merovox::sipua::SipMessage& request);

private:
    void onFrame(const QString& frame);

    QWebSocketServer m_server;
    QWebSocket* m_socket = nullptr;
    QByteArray m_contact; // the agent's Contact URI from its REGISTER
    QByteArray m_aor;
    QByteArray m_registrarRealm;
    QHash<QByteArray, QList<int>> m_statuses;
    QHash<QByteArray, merovox::sipua::SipMessage> m_finals;
    QHash<QByteArray, QList<merovox::sipua::SipMessage>> m_requests;
};

} // namespace merovox::testing
