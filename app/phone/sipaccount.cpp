/*
 * Builds the agent's settings from a user, starts and stops the agent, and places its calls. Agent
 * events come back through three handlers: followTransport() and followRegistration() report
 * failures and successes to ServerChoice, which in turn calls startOn() or stops the agent, while
 * followCall() keeps the list of live calls. m_settings outlives each start, and its URL tells
 * which server a failure belongs to. Leaving for good means ending ServerChoice before stopping
 * the agent.
 */
#include "sipaccount.h"

#include "core/logcategories.h"
#include "core/preferences.h"

#include <QJSEngine>
#include <QPromise>
#include <memory>
#include <sipua/call.h>
#include <sipua/events.h>
#include <sipua/transport.h>
#include <sipua/useragent.h>

namespace merovox {
namespace {

SipAccount* g_instance = nullptr;

// Keeps a missing URL as nullopt, so that ServerChoice sees no server there rather than an empty
// QUrl.
std::optional<QUrl> urlOf(const std::optional<QString>& text) {
    return text ? std::optional(QUrl(*text)) : std::nullopt;
}

} // namespace

SipAccount::SipAccount(sipua::UserAgent& agent, Preferences& preferences, Capture capture, QObject* parent)
    : QObject(parent)
    , m_agent(agent)
    , m_preferences(preferences)
    , m_capture(std::move(capture))
    , m_serverChoice(
          agent.clock(), sipua::ReconnectBackoff(), [this](const QUrl& url) { return startOn(url); },
          [this] { m_agent.stop(); }) {
    connect(&m_agent, &sipua::UserAgent::callEvent, this,
            [this](sipua::Call* call, const sipua::CallEvent& event) { followCall(call, event.kind); });
    connect(&m_agent, &sipua::UserAgent::transportEvent, this, &SipAccount::followTransport);
    connect(&m_agent, &sipua::UserAgent::registrationEvent, this, &SipAccount::followRegistration);
}

SipAccount& SipAccount::instance() {
    Q_ASSERT_X(g_instance, "SipAccount::instance", "no account installed");
    return *g_instance;
}

void SipAccount::install(SipAccount* account) {
    g_instance = account;
}

SipAccount* SipAccount::create(QQmlEngine*, QJSEngine*) {
    SipAccount* account = &instance();
    // The account belongs to C++; without this the QML engine could delete the singleton it is
    // given here.
    QJSEngine::setObjectOwnership(account, QJSEngine::CppOwnership);
    return account;
}

void SipAccount::handleSave(const User& user) {
    const std::optional<QString>& firstUrl = user.server_url ? user.server_url : user.server_failover;
    if (!firstUrl)
        return;
    const QUrl first(*firstUrl);
    const QString name = user.username.value_or(QString());
    // The fields are set one by one instead of replacing m_settings, so that what others put
    // there, such as the extra CA certificates from PhoneServices, survives a new sign-in.
    m_settings.webSocketUrl = first;
    m_settings.extraWebSocketHeaders.clear();
    m_settings.uri = name + QLatin1Char('@') + user.realm.value_or(QString());
    m_settings.authorizationUser = name;
    m_settings.password = user.password.value_or(QString());
    m_settings.displayName = user.full_name.value_or(QString());
    m_settings.userAgent = sipua::defaultUserAgent();
    m_settings.registerExpires = 300;
    m_settings.dtmfMode = sipua::DtmfMode::Rfc2833;

    // This comes before the start, because serverFailed() does nothing until begin() has set the
    // servers and the Following state. With only a failover URL, that server is the first one and
    // there is no other to switch to.
    m_serverChoice.begin(urlOf(user.server_url), urlOf(user.server_failover));
    if (!startOn(first))
        m_serverChoice.serverFailed(first);
}

void SipAccount::reconnect(const User& user) {
    // Stopping first makes sure handleSave() finds no registration to keep, even when the settings
    // have not changed.
    m_agent.stop();
    handleSave(user);
}

bool SipAccount::startOn(const QUrl& url) {
    // Recorded before the start, so that a failure reported later by followTransport() names the
    // server actually tried.
    m_settings.webSocketUrl = url;
    // A start with the settings the agent is registered with keeps that registration.
    if (m_agent.start(m_settings) && (m_agent.isConnecting() || m_agent.isRegistered()))
        return true;
    // A start that left the agent neither connecting nor registered is undone before ServerChoice
    // hears of the failure and picks the next server.
    m_agent.stop();
    return false;
}

void SipAccount::followTransport(const sipua::TransportEvent& event) {
    if (event.kind != sipua::TransportEvent::Disconnected)
        return;
    // A connection that broke under a call is opened again on the same server at once, which keeps the call
    // (the agent restores it); should that server not answer, the move to the other one ends it.
    const bool callUp = std::any_of(m_liveCalls.cbegin(), m_liveCalls.cend(),
                                    [](const QPointer<sipua::Call>& call) { return call && call->isEstablished(); });
    if (event.code == sipua::Transport::kBrokenWithError && callUp)
        return;
    // Only these two codes count against the server; a disconnect with another code leaves
    // ServerChoice as it is. A connection that cannot be opened counts even while a call is up,
    // which is how a failed reopening leads to the other server.
    if (event.code == sipua::Transport::kCannotOpen || event.code == sipua::Transport::kBrokenWithError)
        m_serverChoice.serverFailed(m_settings.webSocketUrl);
}

void SipAccount::followRegistration(const sipua::RegistrationEvent&) {
    // The agent's state is asked instead of the event's kind, so repeated events while registered
    // get through as well; ServerChoice ignores those that change nothing.
    if (m_agent.isRegistered())
        m_serverChoice.registered();
}

void SipAccount::handleCall(const QString& number) {
    placeCall(number);
}

sipua::Call* SipAccount::placeCall(const QString& number) {
    if (number.isEmpty())
        return nullptr;
    const sipua::MediaStreamPtr stream = m_capture(captureConstraints(m_preferences.getAudioInput()));
    if (!stream) {
        qCDebug(lcPhone) << "No call placed: the microphone cannot be captured";
        return nullptr;
    }
    return m_agent.call(number, stream);
}

void SipAccount::closeStream() {
    // Ended before the agent stops, so that neither a pending back-off timer nor a late disconnect
    // can start the agent again.
    m_serverChoice.end();
    m_agent.stop();
}

QFuture<void> SipAccount::closeStreamAndWait() {
    m_serverChoice.end();
    if (!m_agent.isRunning())
        return QtFuture::makeReadyFuture();
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    // The listener is the context of the connection, so deleting it ends the wait. It is connected
    // before stop(), or a disconnect reported during that call would be missed. As a child of the
    // account it goes with it, and the promise, dropped unfinished, then cancels the future.
    auto* listener = new QObject(this);
    connect(&m_agent, &sipua::UserAgent::transportEvent, listener,
            [closed, listener](const sipua::TransportEvent& event) {
                // Code 0 is the end that is waited for; disconnects with other codes do not finish
                // the future.
                if (event.kind != sipua::TransportEvent::Disconnected || event.code != 0)
                    return;
                closed->finish();
                listener->deleteLater();
            });
    m_agent.stop();
    return closed->future();
}

bool SipAccount::hasLiveCall() const {
    return std::any_of(m_liveCalls.cbegin(), m_liveCalls.cend(),
                       [](const QPointer<sipua::Call>& call) { return call && !call->isEnded(); });
}

void SipAccount::followCall(sipua::Call* call, int kind) {
    if (kind == sipua::CallEvent::CallInitiation) {
        m_liveCalls.append(call);
        return;
    }
    if (kind != sipua::CallEvent::Ended && kind != sipua::CallEvent::Failed)
        return;
    const bool wasLive = m_liveCalls.removeAll(call) > 0;
    // Calls that were destroyed or have ended without their event being handled yet are dropped
    // too, so they cannot hold back the signal. With calls A and B, the end of A leaves B and
    // emits nothing; the end of B empties the list and emits lastCallEnded. A second end event for
    // B finds nothing to remove and stays silent.
    m_liveCalls.removeIf([](const QPointer<sipua::Call>& live) { return !live || live->isEnded(); });
    if (wasLive && m_liveCalls.isEmpty())
        emit lastCallEnded();
}

QVariantMap SipAccount::captureConstraints(const OrderedMap& storedMicrophone) {
    const QVariant id = storedMicrophone.value(QString(PreferenceKey::deviceIdAudioInput));
    QVariant audio = true;
    // A null or invalid id leaves audio at plain true, which asks for a microphone without naming
    // one.
    if (!id.isNull() && id.isValid())
        audio = QVariantMap{
            {QStringLiteral("optional"), QVariantList{QVariantMap{{QStringLiteral("sourceId"), id.toString()}}}}};
    return {{QStringLiteral("audio"), audio}, {QStringLiteral("video"), false}};
}

} // namespace merovox
