#pragma once

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QUdpSocket>

namespace merovox::media::testing {

// A STUN server on loopback that answers Binding requests like a server behind which the client sits behind a
// NAT: every sender is mapped to `publicAddress` (with the sender's port). Requests in the RFC 5389 form get
// XOR-MAPPED-ADDRESS and FINGERPRINT; classic RFC 3489 requests (no magic cookie, which libnice sends) get
// MAPPED-ADDRESS. When `answers` is false it swallows requests like an unreachable server.
class StunResponder : public QObject {
public:
    explicit StunResponder(bool answers,
                           QHostAddress publicAddress = QHostAddress(QStringLiteral("203.0.113.7")));
    QString uri() const;
    QHostAddress publicAddress() const { return m_publicAddress; }

private:
    void respond();

    QUdpSocket m_socket;
    bool m_answers;
    QHostAddress m_publicAddress;
};

} // namespace merovox::media::testing
