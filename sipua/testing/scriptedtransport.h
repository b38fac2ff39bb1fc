#pragma once

#include <QList>
#include <QPointer>
#include <optional>
#include <sipua/message.h>
#include <sipua/transport.h>
#include <sipua/useragent.h>

namespace merovox::sipua::testing {

// The agent's end of an in-process peer: the test sees every frame the agent sends and decides what the
// "server" does (accept, refuse, drop, send frames).
class ScriptedTransport final : public Transport {
    Q_OBJECT
public:
    using Transport::Transport;

    void open(const QUrl& url) override;
    void close() override;
    void sendText(const QByteArray& frame) override { m_sent.append(frame); }
    QHostAddress localAddress() const override { return m_open ? m_localAddress : QHostAddress(); }
    // The address the connection is to use once open.
    void setLocalAddress(const QHostAddress& address) { m_localAddress = address; }

    // Peer side.
    void accept();
    void refuse();
    void drop(int code = kBrokenWithError);
    void sendFrame(const QByteArray& frame) { emit textReceived(frame); }
    void sendBinaryFrame(const QByteArray& frame) { emit binaryReceived(frame); }
    void sendMessage(const SipMessage& message) { sendFrame(message.serialize()); }

    bool isOpen() const { return m_open; }
    bool openRequested() const { return m_openRequested; }
    int openCount() const { return m_openCount; }
    QUrl url() const { return m_url; }
    // Frames the agent sent, oldest first; takeMessage() parses and removes the oldest.
    const QList<QByteArray>& sentFrames() const { return m_sent; }
    std::optional<SipMessage> takeMessage();
    void clearSent() { m_sent.clear(); }

private:
    QUrl m_url;
    QHostAddress m_localAddress;
    QList<QByteArray> m_sent;
    bool m_open = false;
    bool m_openRequested = false;
    int m_openCount = 0;
};

// Hands the agent scripted transports and keeps them for the test (the newest is the current connection).
class ScriptedNetwork {
public:
    UserAgent::TransportFactory factory();
    ScriptedTransport* current() const {
        return m_transports.isEmpty() ? nullptr : m_transports.last().data();
    }
    int created() const { return int(m_transports.size()); }

private:
    QList<QPointer<ScriptedTransport>> m_transports;
};

// A response to `request` as a server would send it (To tag added for statuses above 100).
SipMessage answer(const SipMessage& request, int statusCode, const QList<HeaderField>& extraHeaders = {});

} // namespace merovox::sipua::testing
