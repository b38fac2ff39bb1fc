#pragma once

#include "consultationstate.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <telephony/clock.h>

namespace merovox::sipua {
class Call;
struct CallEvent;
} // namespace merovox::sipua

namespace merovox {

// One attended transfer of an established call (RFC 5589 section 7): the first call on hold, a
// consultation with the target (a call placed for it, or a waiting call answered), and REFER with Replaces
// to the first party. It follows both calls' events and the REFER's outcome through consultationStep().
class Consultation : public QObject {
    Q_OBJECT
public:
    // How long the first party may take to tell the outcome (the REFER's 64·T1).
    static constexpr qint64 kOutcomeTimeoutMs = 32'000;

    struct Services {
        // Places the call to the target; null when none could be placed.
        std::function<sipua::Call*(const QString& target)> dial;
        // Answers a waiting call; false when it could not.
        std::function<bool(sipua::Call* call)> answer;
    };

    Consultation(sipua::Call* first, Services services, telephony::Clock& clock, QObject* parent = nullptr);
    ~Consultation() override;

    ConsultationPhase phase() const { return m_phase; }
    sipua::Call* first() const { return m_first; }
    sipua::Call* consultation() const { return m_consultation; }
    // The consultation while it lives and has not been handed to the target: it stays on screen should the
    // first call end.
    sipua::Call* keptCall() const;

    // Each answers false, and changes nothing, when the phase or the calls do not allow it.
    bool consult(const QString& target);
    bool consultWaiting(sipua::Call* waiting);
    bool complete();
    bool back();
    // Ends the consultation; the first call comes back once it has ended.
    bool hangUpConsultation();

signals:
    void phaseChanged();
    // The consultation's far party or state changed.
    void consultationChanged();

private:
    bool start(const QString& target, sipua::Call* waiting);
    void apply(ConsultationInput input);
    void carryOut(ConsultationEffect effect);
    void follow(sipua::Call* consultation);
    void onFirstEvent(const sipua::CallEvent& event);
    void onConsultationEvent(const sipua::CallEvent& event);
    void onReferFinished(int statusCode);

    QPointer<sipua::Call> m_first;
    QPointer<sipua::Call> m_consultation;
    Services m_services;
    telephony::Timer m_outcomeTimer;
    ConsultationPhase m_phase = ConsultationPhase::Idle;
    // What HoldFirstAndConsult reaches: a target to dial, or a waiting call to answer.
    QString m_target;
    QPointer<sipua::Call> m_waiting;
    // Our hold of the first call is on its way; the first call is to come off hold as soon as it is held.
    bool m_holdOnItsWay = false;
    bool m_resumeOwed = false;
};

} // namespace merovox
