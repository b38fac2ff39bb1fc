#pragma once

#include "core/orderedmap.h"
#include "core/user.h"
#include "serverchoice.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <sipua/media.h>
#include <sipua/settings.h>

class QJSEngine;
class QQmlEngine;

namespace merovox::sipua {
class Call;
class UserAgent;
struct RegistrationEvent;
struct TransportEvent;
} // namespace merovox::sipua

namespace merovox {

class Preferences;

// The program's one SIP account: the user agent (which lives as long as the process, so that listeners stay
// connected across restarts) and the settings every start is built from. The WebSocket URL in the settings
// is the only record of which server is current; the account moves the agent between the member's primary
// and failover server when one cannot be reached (ServerChoice).
class SipAccount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Captures a microphone for a call from browser-style constraints; null when it cannot.
    using Capture = std::function<sipua::MediaStreamPtr(const QVariantMap& constraints)>;

    SipAccount(sipua::UserAgent& agent, Preferences& preferences, Capture capture, QObject* parent = nullptr);

    // The process's account; install() names it, before QML first asks for it.
    static SipAccount& instance();
    static void install(SipAccount* account);
    static SipAccount* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    sipua::UserAgent& helper() { return m_agent; }
    sipua::UaSettings& settings() { return m_settings; }

    // Fills the settings from the user and starts the agent afresh on `server_url` (else `server_failover`);
    // from then on a server that cannot be reached, or whose connection breaks with an error, moves the
    // agent to the other one (at once, then after the back-off while failures go on). A user without either
    // URL starts nothing.
    // The same user again, while the agent is registered with the same settings, keeps that registration.
    void handleSave(const User& user);
    // handleSave on a new connection, registered or not: the old one may have died with the network.
    void reconnect(const User& user);
    // An audio call from the stored microphone; an empty number, a failed capture or an agent that is not
    // connected places none.
    Q_INVOKABLE void handleCall(const QString& number);
    // handleCall, giving the call placed (null when none).
    sipua::Call* placeCall(const QString& number);
    // Un-registers and closes; a later handleSave starts the same agent again.
    Q_INVOKABLE void closeStream();
    // closeStream, finishing once the agent has ended its calls, un-registered and closed (the way out).
    QFuture<void> closeStreamAndWait();

    // Whether a call of the agent has begun and not yet ended.
    Q_INVOKABLE bool hasLiveCall() const;

    // {"audio": true} without a stored microphone, else {"audio": {"optional": [{"sourceId": id}]}}; video off.
    static QVariantMap captureConstraints(const OrderedMap& storedMicrophone);

signals:
    // The last live call has ended.
    void lastCallEnded();

private:
    void followCall(sipua::Call* call, int kind);
    void followTransport(const sipua::TransportEvent& event);
    void followRegistration(const sipua::RegistrationEvent& event);
    bool startOn(const QUrl& url);

    sipua::UserAgent& m_agent;
    Preferences& m_preferences;
    Capture m_capture;
    sipua::UaSettings m_settings;
    ServerChoice m_serverChoice;
    QList<QPointer<sipua::Call>> m_liveCalls;
};

} // namespace merovox
