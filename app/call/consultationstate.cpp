// The attended transfer's state machine as one table.
#include "consultationstate.h"

#include <algorithm>
#include <array>

namespace merovox {

namespace {

using Phase = ConsultationPhase;
using Input = ConsultationInput;
using Effect = ConsultationEffect;

struct Row {
    Phase from;
    Input input;
    Phase to;
    Effect effect;
};

constexpr std::array kRows = {
    Row{Phase::Idle, Input::Consult, Phase::Dialing, Effect::HoldFirstAndConsult},

    Row{Phase::Dialing, Input::ConsultationAnswered, Phase::Consulting, Effect::None},
    Row{Phase::Dialing, Input::Back, Phase::Idle, Effect::HangUpConsultationAndResume},
    Row{Phase::Dialing, Input::ConsultationEnded, Phase::Idle, Effect::ResumeFirst},
    Row{Phase::Dialing, Input::FirstEnded, Phase::Idle, Effect::HandOverToConsultation},

    Row{Phase::Consulting, Input::Complete, Phase::Completing, Effect::Refer},
    Row{Phase::Consulting, Input::Back, Phase::Idle, Effect::HangUpConsultationAndResume},
    Row{Phase::Consulting, Input::ConsultationEnded, Phase::Idle, Effect::ResumeFirst},
    Row{Phase::Consulting, Input::FirstEnded, Phase::Idle, Effect::HandOverToConsultation},

    Row{Phase::Completing, Input::TransferSucceeded, Phase::Transferred, Effect::HangUpConsultation},
    Row{Phase::Completing, Input::TransferFailed, Phase::Idle, Effect::HangUpConsultationAndResume},
    Row{Phase::Completing, Input::TimedOut, Phase::Idle, Effect::HangUpConsultationAndResume},
    // The target ends our consultation as it takes the first party over: the outcome is still to come.
    Row{Phase::Completing, Input::ConsultationEnded, Phase::Completing, Effect::None},
    // The first party left before telling how the transfer went: whatever of the consultation still lives
    // stays on screen.
    Row{Phase::Completing, Input::FirstEnded, Phase::Idle, Effect::HandOverToConsultation},
};

} // namespace

std::optional<ConsultationStep> consultationStep(ConsultationPhase phase, ConsultationInput input) {
    const auto row = std::find_if(kRows.begin(), kRows.end(),
                                  [&](const Row& r) { return r.from == phase && r.input == input; });
    if (row == kRows.end())
        return std::nullopt;
    return ConsultationStep{row->to, row->effect};
}

const char* consultationPhaseName(ConsultationPhase phase) {
    switch (phase) {
    case Phase::Idle:
        return "Idle";
    case Phase::Dialing:
        return "Dialing";
    case Phase::Consulting:
        return "Consulting";
    case Phase::Completing:
        return "Completing";
    case Phase::Transferred:
        return "Transferred";
    }
    return "?";
}

} // namespace merovox
