#pragma once

#include <functional>
#include <telephony/clock.h>

namespace merovox::media {

// When a description may leave. Descriptions are not trickled, so the first one waits for the candidates: it
// is ready once ICE gathering is complete, `candidateWaitMs` after the first candidate found while it is
// asked for, or `gatheringTimeoutMs` after its local description was set, whichever comes first — and never
// before its local description is set. Later descriptions (re-offers for hold and resume, answers to them)
// carry the candidates gathered by then and leave as soon as their local description is set: the ICE
// session stays the same, so nothing new would come however long they waited.
class GatheringWait {
public:
    GatheringWait(telephony::Clock& clock, int candidateWaitMs, int gatheringTimeoutMs,
                  std::function<void()> ready);

    // A description is asked for.
    void begin();
    // Its local description is being set, and has been set.
    void settingLocal();
    void localSet();
    void candidateFound();
    // Gathering, once complete, stays complete for later descriptions.
    void gatheringComplete();
    // The description left, failed, or the connection closed.
    void stop();

private:
    void finish();

    const int m_candidateWaitMs;
    const int m_gatheringTimeoutMs;
    std::function<void()> m_ready;
    telephony::Timer m_candidateWait;
    telephony::Timer m_gatheringTimeout;
    bool m_asked = false;
    bool m_awaitingLocal = false;
    bool m_candidateWaitElapsed = false;
    bool m_gatheringComplete = false;
    bool m_gatheringOver = false;
};

} // namespace merovox::media
