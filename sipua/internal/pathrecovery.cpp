/*
 * Brings established calls back after the network path, the connection or a media path is lost.
 * The entry points that report a loss mark calls in m_pending and then call fire, which takes the
 * next state and action from the table in step and carries the action out. Restoring sends a
 * re-INVITE through Call::restorePath for each marked call not yet in flight; onRestored takes the
 * result, and an empty m_pending leads back to Steady. Actions can call fire again, so the state
 * is stored before an action runs.
 */
#include "pathrecovery.h"

#include <sipua/call.h>
#include "logging.h"


namespace merovox::sipua {

// A pure function of its arguments: it touches no member, and timers and calls are left to fire.
PathRecovery::Step PathRecovery::step(State state, Trigger trigger) {
    using S = State;
    using T = Trigger;
    using A = Action;
    // Ends a run from either active state, so the Deadline cases below are there only to complete
    // the switches.
    if (trigger == T::Deadline)
        return {S::Steady, state == S::Steady ? A::None : A::GiveUp};
    switch (state) {
    case S::Steady:
        switch (trigger) {
        case T::PathChanged:
        case T::ConnectionBroke:
            return {S::Reconnecting, A::Reconnect};
        case T::MediaPathLost:
            return {S::Restoring, A::Restore};
        case T::Connected:
        case T::AllRestored:
        case T::Deadline:
            break;
        }
        return {S::Steady, A::None};
    case S::Reconnecting:
        switch (trigger) {
        case T::PathChanged:
            // Another change while reconnecting: the attempt under way may use the old path.
            return {S::Reconnecting, A::Reconnect};
        case T::Connected:
            return {S::Restoring, A::Restore};
        case T::AllRestored:
            return {S::Steady, A::None};
        case T::ConnectionBroke: // our own reconnection, or an attempt that failed: it goes on
        case T::MediaPathLost:   // restored once connected
        case T::Deadline:
            break;
        }
        return {S::Reconnecting, A::None};
    case S::Restoring:
        switch (trigger) {
        case T::PathChanged:
        case T::ConnectionBroke:
            return {S::Reconnecting, A::Reconnect};
        case T::MediaPathLost:
            return {S::Restoring, A::Restore};
        case T::AllRestored:
            return {S::Steady, A::None};
        case T::Connected:
        case T::Deadline:
            break;
        }
        return {S::Restoring, A::None};
    }
    return {state, A::None};
}

PathRecovery::PathRecovery(Clock& clock, Hooks hooks)
    : m_clock(clock)
    , m_hooks(std::move(hooks))
    , m_deadline(clock)
    , m_retry(clock) {}

// Without established calls there is nothing to restore, so the state machine is left alone and no
// reconnect is asked for.
void PathRecovery::pathChanged() {
    const QList<Call*> calls = m_hooks.calls();
    if (calls.isEmpty())
        return;
    for (Call* call : calls)
        mark(call, true);
    fire(Trigger::PathChanged);
}

void PathRecovery::connectionBroke() {
    const QList<Call*> calls = m_hooks.calls();
    if (calls.isEmpty())
        return;
    for (Call* call : calls)
        mark(call, false);
    fire(Trigger::ConnectionBroke);
}

void PathRecovery::mediaPathLost(Call* call) {
    mark(call, true);
    fire(Trigger::MediaPathLost);
}

void PathRecovery::connected() {
    fire(Trigger::Connected);
}

PathRecovery::Pending* PathRecovery::find(const Call* call) {
    for (Pending& pending : m_pending)
        if (pending.call == call)
            return &pending;
    return nullptr;
}

void PathRecovery::mark(Call* call, bool restartIce) {
    Pending* found = find(call);
    if (!found) {
        m_pending.append({call, restartIce, false});
        call->setReconnecting(true);
        // A new entry starts with inFlight false, so the next restore sends for it.
        return;
    }
    // The need for an ICE restart sticks: a call marked for a lost media path keeps it when the
    // connection then breaks too, although that trigger alone asks for none.
    found->restartIce = found->restartIce || restartIce;
    // A re-INVITE sent on the path that has just gone will not be answered: it goes again.
    found->inFlight = false;
}

void PathRecovery::fire(Trigger trigger) {
    const Step next = step(m_state, trigger);
    // The deadline starts only on leaving Steady. Later triggers in the same run do not extend it,
    // so repeated path changes cannot keep a call waiting without end.
    if (m_state == State::Steady && next.next != State::Steady)
        m_deadline.start(kDeadlineMs, [this] { fire(Trigger::Deadline); });
    if (next.next != m_state || next.action != Action::None)
        qCDebug(lcSipua) << "path recovery:" << int(m_state) << "->" << int(next.next) << "on" << int(trigger);
    // Must come before the action: restore may fire AllRestored at once, and that nested call has
    // to see the new state.
    m_state = next.next;
    if (m_state == State::Steady) {
        m_deadline.stop();
        m_retry.stop();
    }
    switch (next.action) {
    case Action::None:
        break;
    case Action::Reconnect:
        // A retry left over from the previous connection is pointless now; Connected starts the
        // next round.
        m_retry.stop();
        m_hooks.reconnect();
        break;
    case Action::Restore:
        restore();
        break;
    case Action::GiveUp:
        giveUp();
        break;
    }
}

void PathRecovery::dropEnded() {
    m_pending.removeIf([](const Pending& pending) { return !pending.call || pending.call->isEnded(); });
}

void PathRecovery::restore() {
    dropEnded();
    // Every marked call may have ended by itself while the connection was reopening.
    if (m_pending.isEmpty()) {
        fire(Trigger::AllRestored);
        return;
    }
    bool waiting = false;
    // The calls are copied out first because restorePath can answer at once and so change
    // m_pending during the loop. For the same reason each entry is looked up again, and QPointer
    // shows a call deleted meanwhile.
    QList<QPointer<Call>> due;
    for (const Pending& pending : std::as_const(m_pending))
        if (!pending.inFlight)
            due.append(pending.call);
    for (const QPointer<Call>& call : due) {
        Pending* pending = call ? find(call) : nullptr;
        if (!pending)
            continue;
        const bool restartIce = pending->restartIce;
        // Set before restorePath, since onRestored ignores an answer for an entry that is not in
        // flight.
        pending->inFlight = true;
        // The answer may come before restorePath returns (a description the engine cannot make).
        const bool sent =
            call->restorePath(restartIce, [this, call](bool restored) { onRestored(call, restored); });
        if (!sent) {
            // The earlier pointer may be stale after restorePath, so the entry is searched again.
            if (Pending* still = find(call))
                still->inFlight = false;
            waiting = true;
        }
    }
    // A call busy with another offer exchange (ours or the far end's) is asked again shortly.
    if (waiting)
        retryLater();
}

void PathRecovery::retryLater() {
    // Several refused calls share one timer; an active one is not pushed back.
    if (m_retry.isActive())
        return;
    m_retry.start(kRetryMs, [this] {
        // The state may have changed while the timer ran. In Reconnecting there is no open
        // connection to send on yet.
        if (m_state == State::Restoring)
            restore();
    });
}

void PathRecovery::onRestored(Call* call, bool restored) {
    Pending* found = call ? find(call) : nullptr;
    if (!found || !found->inFlight)
        return; // answered on a path given up since: the newer re-INVITE decides
    found->inFlight = false;
    if (restored) {
        // Entries are matched by call, and the entry goes before setReconnecting runs, so found
        // must not be used from here on.
        m_pending.removeIf([call](const Pending& pending) { return pending.call == call; });
        call->setReconnecting(false);
    } else {
        retryLater();
    }
    dropEnded();
    if (m_pending.isEmpty())
        fire(Trigger::AllRestored);
}

void PathRecovery::giveUp() {
    // The list is emptied before any call fails, so whatever failPath sets off finds no entry
    // left. Calls already deleted are skipped.
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending& entry : pending)
        if (entry.call)
            entry.call->failPath(QStringLiteral("the call could not be restored after a change of network"));
}

} // namespace merovox::sipua
