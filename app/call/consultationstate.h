#pragma once

#include <optional>

namespace merovox {

// Where an attended transfer stands, from the call screen's side. The first call goes on hold while the
// member consults the target (Dialing until the target answers, then Consulting); "Complete transfer" asks
// the first party to call the target in place of the consultation (Completing) and ends in Transferred once
// that party reports success. Every way back (the member, the target hanging up, a failed transfer) resumes
// the first call; should the first party leave while the member consults, the consultation stays on screen.
enum class ConsultationPhase { Idle, Dialing, Consulting, Completing, Transferred };

enum class ConsultationInput {
    Consult,               // the member chose a target, or a waiting call
    ConsultationAnswered,  // the target's call is connected
    ConsultationEnded,     // it ended or failed
    FirstEnded,            // the first call ended
    Back,                  // the member went back to the first call
    Complete,              // the member completes the transfer
    TransferSucceeded,     // the first party reported a 2xx from the target
    TransferFailed,        // the REFER was refused, or the first party reported a failure
    TimedOut,              // no outcome came in time
};

// What the owner does when the phase changes.
enum class ConsultationEffect {
    None,
    HoldFirstAndConsult,         // hold the first call; dial the target, or answer the waiting call
    Refer,                       // REFER with Replaces to the first party; the outcome timer starts
    HangUpConsultationAndResume, // end the consultation; take the first call off hold
    ResumeFirst,                 // the consultation is over already: take the first call off hold
    HangUpConsultation,          // the target has the first party now
    HandOverToConsultation,      // the first call is gone: the consultation becomes the screen's call
};

struct ConsultationStep {
    ConsultationPhase next;
    ConsultationEffect effect;
};

// The step the input leads to from `phase`; none for an input the phase ignores.
std::optional<ConsultationStep> consultationStep(ConsultationPhase phase, ConsultationInput input);

const char* consultationPhaseName(ConsultationPhase phase);

} // namespace merovox
