#include "useragent.h"

#include "call.h"
#include "internal/agentrun.h"
#include "internal/logging.h"
#include "internal/tokens.h"
#include "internal/websockettransport.h"

#include <telephony/qtclock.h>

#include <QNetworkInterface>

namespace merovox::sipua {

UserAgent::UserAgent(QObject* parent)
    : QObject(parent)
    , m_ownClock(std::make_unique<merovox::telephony::QtClock>())
    , m_clock(*m_ownClock)
    , m_transports([](const UaSettings& settings) {
        return std::make_unique<WebSocketTransport>(settings.extraCaCertificates);
    })
    , m_instanceId(newInstanceUrn())
    , m_localAddresses([] { return QNetworkInterface::allAddresses(); }) {}

UserAgent::UserAgent(Clock& clock, TransportFactory transports, ReconnectBackoff::RandomSource random,
                     QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_transports(std::move(transports))
    , m_random(std::move(random))
    , m_instanceId(newInstanceUrn()) {}

UserAgent::~UserAgent() {
    // Calls and runs are children of this object; they go before the clock their timers use.
    qDeleteAll(findChildren<Call*>(Qt::FindDirectChildrenOnly));
    // Left to the QObject base destructor, the children would be deleted only after the members,
    // m_ownClock included, were gone.
    qDeleteAll(findChildren<AgentRun*>(Qt::FindDirectChildrenOnly));
}

bool UserAgent::start(const UaSettings& settings) {
    // The same settings again while registered: the registration stays. A new run would un-register, open a
    // new connection and register again, and a call arriving meanwhile would be lost.
    if (m_run && m_run->isRegistered() && !m_run->isStopping() && settings == m_settings)
        return true;
    stop();
    m_settings = settings;
    if (!settings.instanceId.isEmpty())
        m_instanceId = settings.instanceId;

    auto hook = [this](const QByteArray& frame) {
        if (m_receiveHook)
            m_receiveHook(frame);
    };
    auto* run = new AgentRun(settings, m_instanceId, m_transports(settings), m_clock,
                             ReconnectBackoff(m_random), hook, m_media, this, this);
    connect(run, &AgentRun::transportEvent, this, &UserAgent::transportEvent);
    connect(run, &AgentRun::registrationEvent, this, &UserAgent::registrationEvent);
    connect(run, &AgentRun::requestReceived, this, &UserAgent::requestReceived);
    connect(run, &AgentRun::notifyReceived, this, &UserAgent::notifyReceived);
    connect(run, &AgentRun::lineStateChanged, this, [this, run](const QString& line, LineState state) {
        if (run == m_run)
            setLineState(line, state);
    });
    connect(run, &AgentRun::finished, run, &QObject::deleteLater);
    connect(run, &AgentRun::callCreated, this, &UserAgent::adopt);
    run->setLocalAddresses(m_localAddresses);
    m_run = run;
    if (!run->begin()) {
        m_run = nullptr;
        run->deleteLater();
        return false;
    }
    run->watchLines(m_watchedLines);
    return true;
}

Call* UserAgent::call(const QString& target, const MediaStreamPtr& localStream, const CallOptions& options) {
    return placeCall(target, localStream, options, false);
}

Call* UserAgent::callForTransfer(const QString& referTarget, const MediaStreamPtr& localStream) {
    return placeCall(referTarget, localStream, {}, true);
}

Call* UserAgent::placeCall(const QString& target, const MediaStreamPtr& localStream, const CallOptions& options,
                           bool transfer) {
    if (!m_run || !m_run->isConnected()) {
        const QString message = QStringLiteral("Not connected, you will need to register.");
        qCDebug(lcSipua).noquote() << message;
        emit agentError(message);
        return nullptr;
    }
    return m_run->placeCall(target, localStream, options, transfer);
}

void UserAgent::networkChanged() {
    if (m_run)
        m_run->pathChanged();
}

void UserAgent::setLocalAddresses(std::function<QList<QHostAddress>()> addresses) {
    m_localAddresses = std::move(addresses);
    if (m_run)
        m_run->setLocalAddresses(m_localAddresses);
}

void UserAgent::adopt(Call* call) {
    connect(call, &Call::event, this, [this, call](const CallEvent& event) { emit callEvent(call, event); });
    connect(call, &Call::terminated, this, [this, call] {
        // Oldest first: when a 17th call ends, the one that ended first is deleted, through the
        // event loop because its own signal may still be on the stack.
        m_endedCalls.append(call);
        while (m_endedCalls.size() > kKeptEndedCalls)
            m_endedCalls.takeFirst()->deleteLater();
    });
}

void UserAgent::stop() {
    AgentRun* run = m_run;
    m_run = nullptr;
    if (run)
        run->stop();
    for (const QString& line : m_lineStates.keys())
        setLineState(line, LineState::Unknown);
}

void UserAgent::setWatchedLines(const QStringList& lines) {
    for (const QString& line : m_lineStates.keys())
        if (!lines.contains(line)) {
            m_lineStates.remove(line);
            emit lineStateChanged(line, LineState::Unknown);
        }
    m_watchedLines = lines;
    if (m_run)
        m_run->watchLines(lines);
}

void UserAgent::setLineState(const QString& line, LineState state) {
    if (lineState(line) == state || !m_watchedLines.contains(line))
        return;
    if (state == LineState::Unknown)
        m_lineStates.remove(line);
    else
        m_lineStates.insert(line, state);
    emit lineStateChanged(line, state);
}

bool UserAgent::isConnecting() const {
    return m_run && m_run->isConnecting();
}

bool UserAgent::isConnected() const {
    return m_run && m_run->isConnected();
}

bool UserAgent::isRegistered() const {
    return m_run && m_run->isRegistered();
}

} // namespace merovox::sipua
