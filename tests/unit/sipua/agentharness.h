#pragma once

#include <QList>
#include <QObject>
#include <sipua/internal/nameaddr.h>
#include <telephony/testing/manualclock.h>
#include <sipua/testing/scriptedtransport.h>
#include <sipua/call.h>
#include <sipua/useragent.h>

// One user agent on a manual clock wired to a scripted peer, with every event it reports recorded in order.
class AgentHarness {
public:
    merovox::telephony::testing::ManualClock clock;
    merovox::sipua::testing::ScriptedNetwork network;
    double random = 0.5;
    merovox::sipua::UserAgent agent{clock, network.factory(), [this] { return random; }};

    QList<merovox::sipua::TransportEvent> transportEvents;
    QList<merovox::sipua::RegistrationEvent> registrationEvents;
    QList<merovox::sipua::SipMessage> receivedRequests; // MESSAGEs, and NOTIFYs of accepted event packages
    QList<QByteArray> hookedFrames;

    AgentHarness() {
        QObject::connect(
            &agent, &merovox::sipua::UserAgent::transportEvent,
            [this](const merovox::sipua::TransportEvent& event) { transportEvents.append(event); });
        QObject::connect(
            &agent, &merovox::sipua::UserAgent::registrationEvent,
            [this](const merovox::sipua::RegistrationEvent& event) { registrationEvents.append(event); });
        QObject::connect(
            &agent, &merovox::sipua::UserAgent::requestReceived,
            [this](const merovox::sipua::SipMessage& request) { receivedRequests.append(request); });
        QObject::connect(&agent, &merovox::sipua::UserAgent::notifyReceived,
                         [this](const QByteArray&, const merovox::sipua::SipMessage& request) {
                             receivedRequests.append(request);
                         });
        agent.setReceiveHook([this](const QByteArray& frame) { hookedFrames.append(frame); });
    }

    static merovox::sipua::UaSettings settings(const QString& url = QStringLiteral("wss://pbx.test:8443")) {
        merovox::sipua::UaSettings settings;
        settings.webSocketUrl = QUrl(url);
        settings.uri = QStringLiteral("201@demo.merovox.test");
        settings.authorizationUser = QStringLiteral("201");
        settings.password = QStringLiteral("merovox-demo");
        settings.displayName = QStringLiteral("Alex Morgan");
        settings.acceptedEventPackages = {"check-sync"};
        return settings;
    }

    merovox::sipua::testing::ScriptedTransport& peer() { return *network.current(); }

    // The next request the agent sent with that method (others before it are skipped).
    std::optional<merovox::sipua::SipMessage> next(const QByteArray& method) {
        while (auto message = peer().takeMessage())
            if (message->isRequest() && message->method() == method)
                return message;
        return std::nullopt;
    }

    // A 200 for a REGISTER that echoes its Contact with the given expires parameter.
    static merovox::sipua::SipMessage registered(const merovox::sipua::SipMessage& request,
                                                 int expires = 300) {
        return merovox::sipua::testing::answer(
            request, 200, {{"Contact", ourContact(request) + ";expires=" + QByteArray::number(expires)}});
    }

    // The Contact of a request without its header parameters.
    static QByteArray ourContact(const merovox::sipua::SipMessage& request) {
        const QByteArray contact = request.header("Contact");
        return contact.left(contact.indexOf('>') + 1);
    }

    // Starts, connects and completes a registration; returns false when the agent did not behave.
    bool startRegistered() {
        if (!agent.start(settings()))
            return false;
        peer().accept();
        const auto request = next("REGISTER");
        if (!request)
            return false;
        peer().sendMessage(registered(*request));
        return agent.isRegistered();
    }
};
