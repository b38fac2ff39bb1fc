/*
 * Lets a test drive a real user agent and then wait for, count or inspect what it did. When the
 * agent opens a connection, the factory hands it a wrapper around the real WebSocket and keeps a
 * raw pointer to it, through which a test reads the sent frames, sends its own or sets a rewrite.
 * Events arrive by signal and received frames by a hook; both are appended to lists, which the
 * wait methods check while Qt's event loop runs. The lists grow until a test clears them, so a
 * wait can be met by an event recorded before it began.
 */
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QTest>
#include <functional>
#include <telephony/qtclock.h>
#include <sipua/testing/fakemedia.h>
#include <sipua/call.h>
#include <sipua/useragent.h>
#include <sipua/internal/websockettransport.h>

// The agent's WebSocket, which keeps what the agent sent and lets a test send frames of its own on the agent's
// connection, as a far end that writes its own requests would, or change the agent's frames on their way out.
class ProbeTransport final : public merovox::sipua::Transport {
public:
    explicit ProbeTransport(const QList<QSslCertificate>& extraCaCertificates)
        : m_socket(extraCaCertificates) {
        using merovox::sipua::Transport;
        // The agent sees only this wrapper, so the inner socket's signals have to be passed on;
        // without them it would never learn that the connection opened or that a frame came in.
        connect(&m_socket, &Transport::opened, this, &Transport::opened);
        connect(&m_socket, &Transport::closed, this, &Transport::closed);
        connect(&m_socket, &Transport::textReceived, this, &Transport::textReceived);
        connect(&m_socket, &Transport::binaryReceived, this, &Transport::binaryReceived);
    }

    void open(const QUrl& url) override { m_socket.open(url); }
    void close() override { m_socket.close(); }
    // The agent's frames and a test's own both pass through here, so a rewrite applies to both,
    // and `sent` holds each frame as it went out, after the change.
    void sendText(const QByteArray& frame) override {
        const QByteArray out = rewrite ? rewrite(frame) : frame;
        sent.append(out);
        m_socket.sendText(out);
    }

    // Belongs to one connection: after a reconnect the new transport starts with an empty list and
    // no rewrite.
    QList<QByteArray> sent;
    std::function<QByteArray(const QByteArray&)> rewrite;

private:
    merovox::sipua::WebSocketTransport m_socket;
};

// A real user agent (Qt timers, WebSocket) with its events recorded, for tests against the local PBX.
class AgentProbe {
public:
    merovox::telephony::QtClock clock;
    // Not owned: the agent gets the unique_ptr. Null until the first connection is made and set
    // anew for each later one, so read it afresh instead of keeping a copy.
    ProbeTransport* transport = nullptr; // the current connection's
    merovox::sipua::UserAgent agent{clock,
                                    [this](const merovox::sipua::UaSettings& settings) {
                                        auto made =
                                            std::make_unique<ProbeTransport>(settings.extraCaCertificates);
                                        transport = made.get();
                                        return made;
                                    },
                                    [] { return 0.0; }}; // the shortest back-off: 2 s
    QList<merovox::sipua::TransportEvent> transportEvents;
    QList<merovox::sipua::RegistrationEvent> registrationEvents;
    merovox::sipua::testing::FakeMediaFactory media{&clock};
    QList<std::pair<merovox::sipua::Call*, merovox::sipua::CallEvent>> callEvents;
    QList<QByteArray> frames;

    // The lambdas capture `this`, so a probe has to stay at one address; the tests hold it as a
    // local or through a unique_ptr.
    AgentProbe() {
        QObject::connect(
            &agent, &merovox::sipua::UserAgent::transportEvent,
            [this](const merovox::sipua::TransportEvent& event) { transportEvents.append(event); });
        QObject::connect(
            &agent, &merovox::sipua::UserAgent::registrationEvent,
            [this](const merovox::sipua::RegistrationEvent& event) { registrationEvents.append(event); });
        QObject::connect(&agent, &merovox::sipua::UserAgent::callEvent,
                         [this](merovox::sipua::Call* call, const merovox::sipua::CallEvent& event) {
                             callEvents.append({call, event});
                         });
        agent.setMediaFactory(&media);
        agent.setReceiveHook([this](const QByteArray& frame) { frames.append(frame); });
    }

    static merovox::sipua::UaSettings settings(const QUrl& url, const QString& user, const QString& password,
                                               const QString& caFile = {}) {
        merovox::sipua::UaSettings settings;
        settings.webSocketUrl = url;
        settings.uri = user + QStringLiteral("@demo.merovox.test");
        settings.authorizationUser = user;
        settings.password = password;
        settings.displayName = QStringLiteral("Member ") + user;
        if (!caFile.isEmpty())
            settings.extraCaCertificates = QSslCertificate::fromPath(caFile);
        return settings;
    }

    // Only the newest event counts. If it is already of that kind the wait ends at once, so clear
    // the list first when waiting for a second registration.
    bool waitForRegistration(merovox::sipua::RegistrationEvent::Kind kind, int timeoutMs = 10000) {
        return QTest::qWaitFor(
            [&] { return !registrationEvents.isEmpty() && registrationEvents.last().kind == kind; },
            timeoutMs);
    }

    // Waits for an event of that kind (of any call); returns its call, or nullptr.
    merovox::sipua::Call* waitForCallEvent(merovox::sipua::CallEvent::Kind kind, int timeoutMs = 10000) {
        merovox::sipua::Call* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The loop runs to the end without a break, so with several matches the call of
                // the newest one is returned.
                for (const auto& [call, event] : callEvents)
                    if (event.kind == kind)
                        found = call;
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }

    // The pointer leads into callEvents, so it holds only until that list next changes; null if no
    // such event was recorded.
    const merovox::sipua::CallEvent* lastEvent(merovox::sipua::CallEvent::Kind kind) const {
        for (auto it = callEvents.crbegin(); it != callEvents.crend(); ++it)
            if (it->second.kind == kind)
                return &it->second;
        return nullptr;
    }

    // How many of the frames received so far start with `start`.
    qsizetype received(const QByteArray& start) const {
        return std::count_if(frames.cbegin(), frames.cend(),
                             [&](const QByteArray& frame) { return frame.startsWith(start); });
    }

    // Looks at the newest event only: once the agent is connecting again, the earlier disconnect
    // no longer meets the condition.
    bool waitForDisconnect(int timeoutMs = 10000) {
        return QTest::qWaitFor(
            [&] {
                return !transportEvents.isEmpty() &&
                       transportEvents.last().kind == merovox::sipua::TransportEvent::Disconnected;
            },
            timeoutMs);
    }
};
