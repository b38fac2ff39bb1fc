/*
 * Turns an event-driven SIP user agent into blocking steps for tests: register, place a call with
 * a given offer, wait for its result. The constructor and finalStatus() each run a local event
 * loop with a time limit, while the handler set up in call() stores the outcome in m_finalStatus,
 * where 0 means none yet.
 */
#include "hostilecaller.h"

#include <QEventLoop>
#include <QTimer>
#include <sipua/call.h>
#include <sipua/settings.h>

namespace merovox::testing {

HostileCaller::HostileCaller(const QUrl& pbx, const QString& user, const QString& realm,
                             const QString& password, const QString& displayName)
    : m_displayName(displayName) {
    m_agent.setMediaFactory(&m_media);
    sipua::UaSettings settings;
    settings.webSocketUrl = pbx;
    settings.uri = user + QLatin1Char('@') + realm;
    settings.authorizationUser = user;
    settings.password = password;
    settings.displayName = displayName;
    // Leaves m_registered false, which is how a failed start shows to the user of this object.
    if (!m_agent.start(settings))
        return;
    QEventLoop registering;
    QObject::connect(&m_agent, &sipua::UserAgent::registrationEvent, &registering,
                     [&](const sipua::RegistrationEvent& event) {
                         m_registered = event.kind == sipua::RegistrationEvent::Registered;
                         registering.quit();
                     });
    // Ends the wait after 10 s without a registration event.
    QTimer::singleShot(10000, &registering, &QEventLoop::quit);
    registering.exec();
}

bool HostileCaller::call(const QString& target, const QByteArray& offer) {
    // The offer must be in the media factory before the agent places the call.
    m_media.setOffer(offer);
    m_finalStatus = 0;
    sipua::Call* call = m_agent.call(target, std::make_shared<sipua::testing::FakeStream>());
    m_call = call;
    if (!call)
        return false;
    QObject::connect(call, &sipua::Call::event, call, [this, call](const sipua::CallEvent& event) {
        if (event.kind == sipua::CallEvent::Accepted) {
            // Set before hangup(), so the Ended event that follows finds a status and cannot
            // replace the 200.
            m_finalStatus = 200;
            call->hangup();
        } else if ((event.kind == sipua::CallEvent::Failed || event.kind == sipua::CallEvent::Ended) &&
                   !m_finalStatus) {
            m_finalStatus = event.statusCode;
        }
    });
    return true;
}

int HostileCaller::finalStatus(int timeoutMs) {
    // A null m_call means that no call was placed or that it has been destroyed, so waiting would
    // bring nothing.
    if (m_finalStatus || !m_call)
        return m_finalStatus;
    // Connected after the call's own handler, this one sees the status that handler has just taken.
    QEventLoop waiting;
    QObject::connect(m_call, &sipua::Call::event, &waiting, [&] {
        if (m_finalStatus)
            waiting.quit();
    });
    QTimer::singleShot(timeoutMs, &waiting, &QEventLoop::quit);
    waiting.exec();
    return m_finalStatus;
}

} // namespace merovox::testing
