/*
 * Gives a call screen one lasting object through which to show and steer a consultation. setUp()
 * stores the call and what is needed to work on it; the Consultation itself is built on first
 * demand by consultation(), and its two signals are passed on as changed(). Until then the readers
 * answer with the idle phase and empty texts, and complete(), back() and hangUp() do nothing.
 */
#include "consultationcontroller.h"

#include "phone/callername.h"

#include <sipua/call.h>

namespace merovox {

ConsultationController::ConsultationController(QObject* parent)
    : QObject(parent) {}

ConsultationController::~ConsultationController() = default;

// Drops a consultation built for the previous call, so the next one is made from the values given
// here. The readers fall back to idle at that moment, hence the signal.
void ConsultationController::setUp(sipua::Call* first, Consultation::Services services, telephony::Clock* clock,
                                   NameLookup names) {
    m_first = first;
    m_services = std::move(services);
    m_clock = clock;
    m_names = std::move(names);
    m_consultation.reset();
    emit changed();
}

Consultation* ConsultationController::consultation() {
    // Null is returned unless the call, the clock and both services are present, so callers must
    // test the result. The consultation has no QObject parent because the unique pointer owns it.
    if (!m_consultation && m_first && m_clock && m_services.dial && m_services.answer) {
        m_consultation = std::make_unique<Consultation>(m_first, m_services, *m_clock);
        connect(m_consultation.get(), &Consultation::phaseChanged, this, &ConsultationController::changed);
        connect(m_consultation.get(), &Consultation::consultationChanged, this, &ConsultationController::changed);
    }
    return m_consultation.get();
}

ConsultationPhase ConsultationController::phase() const {
    return m_consultation ? m_consultation->phase() : ConsultationPhase::Idle;
}

// Idle and the phases reached after the transfer's outcome do not count as active.
bool ConsultationController::active() const {
    const ConsultationPhase now = phase();
    return now == ConsultationPhase::Dialing || now == ConsultationPhase::Consulting ||
           now == ConsultationPhase::Completing;
}

bool ConsultationController::canComplete() const {
    return phase() == ConsultationPhase::Consulting;
}

bool ConsultationController::completing() const {
    return phase() == ConsultationPhase::Completing;
}

QString ConsultationController::name() const {
    const sipua::Call* call = m_consultation ? m_consultation->consultation() : nullptr;
    if (!call)
        return {};
    const QString display = callerDisplayName(*call);
    // A call without a display name falls back to its remote identity, and the lookup receives
    // that as the text to use when it finds nothing better.
    const QString fallback = display.isEmpty() ? call->remoteIdentity() : display;
    return m_names ? m_names(call->remoteIdentity(), fallback) : fallback;
}

QString ConsultationController::number() const {
    const sipua::Call* call = m_consultation ? m_consultation->consultation() : nullptr;
    return call ? call->remoteIdentity() : QString();
}

QString ConsultationController::statusLine() const {
    switch (phase()) {
    case ConsultationPhase::Dialing:
        return QStringLiteral("Dialing");
    case ConsultationPhase::Consulting:
        return QStringLiteral("Consulting");
    case ConsultationPhase::Completing:
        return QStringLiteral("Transferring");
    default:
        return {};
    }
}

void ConsultationController::consult(const QString& target) {
    if (Consultation* running = consultation())
        running->consult(target);
}

void ConsultationController::consultWaiting(QObject* waitingCall) {
    // An object that is not a call casts to null, which consultWaiting() refuses.
    if (Consultation* running = consultation())
        running->consultWaiting(qobject_cast<sipua::Call*>(waitingCall));
}

void ConsultationController::complete() {
    // Uses the member rather than consultation(), so that no consultation is built merely to
    // refuse the request.
    if (m_consultation)
        m_consultation->complete();
}

void ConsultationController::back() {
    if (m_consultation)
        m_consultation->back();
}

void ConsultationController::hangUp() {
    if (m_consultation)
        m_consultation->hangUpConsultation();
}

} // namespace merovox
