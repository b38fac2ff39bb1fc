/*
 * Listens to the agent's call events and the notifier's actions and ties them together through two
 * tables: m_ringing finds an incoming call's notification by call id, and m_shown finds what a
 * notification stands for by the id the service gave it. That id comes through a callback, so an
 * entry waits in m_ringing with id 0 until incomingShown() fills it in. A call may end before or
 * after that moment, and closeIncoming() handles both.
 */
#include "callnotifications.h"

#include "callername.h"

#include <sipua/call.h>
#include <sipua/useragent.h>

namespace merovox {
namespace {

using Kind = sipua::CallEvent::Kind;

const QString kAnswer = QStringLiteral("answer");
const QString kDecline = QStringLiteral("decline");
const QString kDefault = QStringLiteral("default");

// Declined here (by the member, or refused by do-not-disturb or a full line) rather than given up.
bool declinedHere(const sipua::CallEvent& event) {
    return event.originator == sipua::Originator::Local && event.cause == sipua::CallCause::Rejected;
}

} // namespace

QString callerText(const QString& displayName, const QString& number) {
    const QString name = displayName.trimmed();
    // A name that only repeats the number is left out: "100" from 100 gives one line, while "Desk"
    // from 100 gives "Desk", a line break and "100".
    return name.isEmpty() || name == number ? number : name + QLatin1Char('\n') + number;
}

CallNotifications::CallNotifications(sipua::UserAgent& agent, Notifier& notifier, CallNotificationHooks hooks,
                                     QObject* parent)
    : QObject(parent)
    , m_notifier(notifier)
    , m_hooks(std::move(hooks)) {
    connect(&agent, &sipua::UserAgent::callEvent, this, &CallNotifications::handle);
    connect(&m_notifier, &Notifier::actionInvoked, this, &CallNotifications::onAction);
}

void CallNotifications::handle(sipua::Call* call, const sipua::CallEvent& event) {
    if (call->direction() != sipua::Call::Direction::Incoming)
        return;
    switch (event.kind) {
    case Kind::CallInitiation:
        if (!m_hooks.doNotDisturb() && !m_hooks.windowAttentive())
            showIncoming(call);
        return;
    case Kind::Accepted:
    case Kind::Ended:
        closeIncoming(call->id());
        return;
    case Kind::Failed: {
        // Closed before the missed-call test because the result is needed there: a call that was
        // announced gets a missed-call notification even if the window has gained the focus since.
        const bool notified = closeIncoming(call->id());
        if (!declinedHere(event) && !m_hooks.doNotDisturb() && (notified || !m_hooks.windowAttentive()))
            showMissed(call);
        return;
    }
    default:
        return;
    }
}

void CallNotifications::showIncoming(sipua::Call* call) {
    const QString callId = call->id();
    // Entered before notify() so that an event ending the call finds the entry even while the
    // notification's id is still unknown.
    m_ringing.insert(callId, {});
    Notifier::Notification notification;
    notification.summary = QStringLiteral("Incoming call");
    notification.body = callerText(callerDisplayName(*call), call->remoteIdentity());
    notification.actions = {kDefault, QStringLiteral("Show"),   kAnswer, QStringLiteral("Answer"),
                            kDecline, QStringLiteral("Decline")};
    notification.category = QStringLiteral("call.incoming");
    notification.urgent = true;
    m_notifier.notify(notification, [guard = QPointer<CallNotifications>(this),
                                     call = QPointer<sipua::Call>(call), callId](quint32 id) {
        if (guard)
            guard->incomingShown(call, callId, id);
    });
}

void CallNotifications::incomingShown(sipua::Call* call, const QString& callId, quint32 id) {
    const auto ringing = m_ringing.find(callId);
    if (ringing == m_ringing.end())
        return;
    // The call ended or was deleted before the id came, so the notification is closed as soon as
    // it can be.
    if (ringing->over || !call) {
        m_ringing.erase(ringing);
        m_notifier.close(id);
        return;
    }
    ringing->id = id;
    m_shown.insert(id, {Announcement::Incoming, call});
}

bool CallNotifications::closeIncoming(const QString& callId) {
    const auto ringing = m_ringing.find(callId);
    if (ringing == m_ringing.end())
        return false;
    if (ringing->id == 0) {
        // Without an id there is nothing to close yet; the entry stays, marked, and
        // incomingShown() closes the notification when the id arrives.
        ringing->over = true;
        return true;
    }
    m_shown.remove(ringing->id);
    m_notifier.close(ringing->id);
    m_ringing.erase(ringing);
    return true;
}

void CallNotifications::showMissed(sipua::Call* call) {
    Notifier::Notification notification;
    notification.summary = QStringLiteral("Missed call");
    notification.body = callerText(callerDisplayName(*call), call->remoteIdentity());
    notification.actions = {kDefault, QStringLiteral("Show call history")};
    notification.category = QStringLiteral("call.unanswered");
    m_notifier.notify(notification, [guard = QPointer<CallNotifications>(this)](quint32 id) {
        if (guard)
            guard->m_shown.insert(id, {Announcement::Missed, nullptr});
    });
}

void CallNotifications::onAction(quint32 id, const QString& key) {
    const auto shown = m_shown.find(id);
    if (shown == m_shown.end())
        return;
    // Copied first, since erasing the entry invalidates the iterator.
    const Shown picked = *shown;
    m_shown.erase(shown);
    if (picked.kind == Announcement::Missed) {
        m_hooks.showHistory();
        return;
    }
    // Forgotten here so that the Accepted or Failed event that follows finds no notification to
    // close.
    if (picked.call)
        m_ringing.remove(picked.call->id());
    if (!picked.call || picked.call->isEnded())
        return;
    if (key == kAnswer)
        m_hooks.answer(picked.call);
    else if (key == kDecline)
        picked.call->hangup();
    else
        m_hooks.showWindow();
}

} // namespace merovox
