/*
 * Runs one attended transfer as a state machine. Requests, call events, the REFER's result and the
 * timeout all become inputs to apply(), which asks consultationStep() for the next phase and an
 * effect, and carryOut() performs that effect on the two calls. An effect that fails at once is
 * fed back through apply() as a further input, so the phase has a single place where it changes.
 * Resuming the first call may have to wait for its hold to finish, which two flags keep track of.
 */
#include "consultation.h"

#include "core/logcategories.h"

#include <sipua/call.h>
#include <utility>

namespace merovox {

namespace {

using Kind = sipua::CallEvent::Kind;

bool isEnd(Kind kind) {
    return kind == Kind::Ended || kind == Kind::Failed;
}

} // namespace

// A null first call is accepted here but gets no connections, and start() then refuses every
// request.
Consultation::Consultation(sipua::Call* first, Services services, telephony::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_first(first)
    , m_services(std::move(services))
    , m_outcomeTimer(clock) {
    if (m_first) {
        connect(m_first, &sipua::Call::event, this, &Consultation::onFirstEvent);
        connect(m_first, &sipua::Call::referFinished, this, &Consultation::onReferFinished);
    }
}

Consultation::~Consultation() = default;

// The pointer also turns null when the call object is destroyed, so a deleted consultation is
// never returned.
sipua::Call* Consultation::keptCall() const {
    if (!m_consultation || m_consultation->isEnded() || m_phase == ConsultationPhase::Transferred)
        return nullptr;
    return m_consultation;
}

bool Consultation::consult(const QString& target) {
    return !target.trimmed().isEmpty() && start(target, nullptr);
}

// Only a call still unanswered qualifies. The target stays empty because carryOut() looks at the
// waiting call first.
bool Consultation::consultWaiting(sipua::Call* waiting) {
    return waiting && waiting != m_first && !waiting->isEnded() && !waiting->isEstablished() &&
           start({}, waiting);
}

// Stores the target and the waiting call before apply(), since carryOut() reads them within that
// call. True means the request was taken up: a dial that fails at once still returns true and
// shows in the phase instead.
bool Consultation::start(const QString& target, sipua::Call* waiting) {
    if (m_phase != ConsultationPhase::Idle || !m_first || !m_first->isEstablished())
        return false;
    m_target = target;
    m_waiting = waiting;
    apply(ConsultationInput::Consult);
    return true;
}

bool Consultation::complete() {
    if (m_phase != ConsultationPhase::Consulting)
        return false;
    apply(ConsultationInput::Complete);
    return true;
}

bool Consultation::back() {
    if (m_phase != ConsultationPhase::Dialing && m_phase != ConsultationPhase::Consulting)
        return false;
    apply(ConsultationInput::Back);
    return true;
}

// Leaves the phase alone; it moves when the call's own end event reaches onConsultationEvent().
bool Consultation::hangUpConsultation() {
    return m_consultation && m_phase != ConsultationPhase::Idle && m_consultation->hangup();
}

void Consultation::apply(ConsultationInput input) {
    // An input the current phase has no step for is dropped without any effect, so late or
    // repeated events need no checks by their senders.
    const std::optional<ConsultationStep> step = consultationStep(m_phase, input);
    if (!step)
        return;
    // The phase changes first: carrying the effect out may end a call, whose event comes back here at once.
    const bool changed = step->next != m_phase;
    if (changed)
        qCDebug(lcPhone) << "consultation" << consultationPhaseName(m_phase) << "->"
                                << consultationPhaseName(step->next);
    m_phase = step->next;
    // Stopped before the effect is carried out, so a Refer effect can start it anew and an old
    // timeout cannot reach a later phase.
    if (m_phase != ConsultationPhase::Completing)
        m_outcomeTimer.stop();
    if (changed)
        emit phaseChanged();
    carryOut(step->effect);
}

void Consultation::carryOut(ConsultationEffect effect) {
    switch (effect) {
    case ConsultationEffect::None:
        return;
    case ConsultationEffect::HoldFirstAndConsult: {
        m_resumeOwed = false;
        // Remembers whether a hold was really sent; if not, there is no answer to wait for and no
        // resume will be owed.
        m_holdOnItsWay = m_first->hold();
        sipua::Call* call = nullptr;
        if (m_waiting)
            call = m_services.answer(m_waiting) ? m_waiting.data() : nullptr;
        else
            call = m_services.dial(m_target);
        m_waiting = nullptr;
        // No call to follow means no end event will come, so the input is given here by hand.
        if (!call) {
            apply(ConsultationInput::ConsultationEnded);
            return;
        }
        follow(call);
        // A call refused as it started (do not disturb) has ended already.
        if (call->isEnded())
            apply(ConsultationInput::ConsultationEnded);
        return;
    }
    case ConsultationEffect::Refer:
        if (!m_consultation || !m_first || !m_first->referReplacing(*m_consultation)) {
            apply(ConsultationInput::TransferFailed);
            return;
        }
        // Covers a first party that takes the REFER but never reports how it went; any phase
        // change away from Completing stops the timer.
        m_outcomeTimer.start(kOutcomeTimeoutMs, [this] { apply(ConsultationInput::TimedOut); });
        return;
    case ConsultationEffect::HangUpConsultationAndResume:
        if (m_consultation)
            m_consultation->hangup();
        [[fallthrough]];
    case ConsultationEffect::ResumeFirst:
        if (!m_first)
            return;
        // A hold still on its way cannot be undone before its answer: the resume follows that answer.
        if (m_first->isOnHold())
            m_first->unhold();
        else
            m_resumeOwed = m_holdOnItsWay;
        return;
    case ConsultationEffect::HangUpConsultation:
        if (m_consultation)
            m_consultation->hangup();
        return;
    case ConsultationEffect::HandOverToConsultation:
        // The screen takes keptCall() over as the first call's screen closes.
        return;
    }
}

// The former call is disconnected so that its late events are not taken for the new one's.
void Consultation::follow(sipua::Call* consultation) {
    if (m_consultation)
        disconnect(m_consultation, nullptr, this, nullptr);
    m_consultation = consultation;
    connect(consultation, &sipua::Call::event, this, &Consultation::onConsultationEvent);
    emit consultationChanged();
}

void Consultation::onFirstEvent(const sipua::CallEvent& event) {
    // Only our own hold counts; one set by the far end says nothing about the request we sent. The
    // owed resume is cleared as it is read, so a later local hold is not undone by it.
    if (event.kind == Kind::Hold && event.originator == sipua::Originator::Local) {
        m_holdOnItsWay = false;
        if (std::exchange(m_resumeOwed, false))
            m_first->unhold();
    }
    if (isEnd(event.kind))
        apply(ConsultationInput::FirstEnded);
}

void Consultation::onConsultationEvent(const sipua::CallEvent& event) {
    // Confirmed: the dialog a REFER can name is up (our 2xx acknowledged, or the far end's taken).
    if (event.kind == Kind::Confirmed)
        apply(ConsultationInput::ConsultationAnswered);
    else if (isEnd(event.kind))
        apply(ConsultationInput::ConsultationEnded);
    // Comes after apply(), so listeners already read the new phase.
    if (event.kind != Kind::Stream)
        emit consultationChanged();
}

void Consultation::onReferFinished(int statusCode) {
    // Any 2xx counts as success, while 302 or 486 fails the transfer.
    apply(statusCode >= 200 && statusCode < 300 ? ConsultationInput::TransferSucceeded
                                                : ConsultationInput::TransferFailed);
}

} // namespace merovox
