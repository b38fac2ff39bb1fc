#pragma once

#include <QtNetwork/QUdpSocket>

namespace merovox::media::testing {

// A STUN server on loopback that answers Binding requests (RFC 5389) with the sender's address, or, when
// `answers` is false, swallows them like an unreachable server.
class StunResponder : public QObject {
public:
    explicit StunResponder(bool answers);
    QString uri() const;

private:
    void respond();

    QUdpSocket m_socket;
    bool m_answers;
};

} // namespace merovox::media::testing
