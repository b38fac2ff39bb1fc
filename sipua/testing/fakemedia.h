#pragma once

#include <QList>
#include <functional>
#include <memory>
#include <sipua/clock.h>
#include <sipua/media.h>

namespace merovox::sipua::testing {

// What one fake media session saw; kept by the factory after the session is gone.
struct FakeMediaRecord {
    MediaStreamPtr localStream;
    CallOptions options;
    QList<QByteArray> remoteDescriptions;
    QList<MediaDirection> offeredDirections;
    QList<MediaDirection> answeredDirections;
    bool muted = false;
    struct Tone {
        char tone;
        int durationMs;
        qint64 at;
    };
    QList<Tone> tones;
    // Offers and answers handed back whose callback has returned (the session, as an engine does, goes on
    // with its own work after a callback).
    int descriptionsDelivered = 0;
    bool alive = true;
    // The engine gives up on this session's media (as a lost device or a failed network path would make it).
    void fail(const QString& reason) {
        if (failure)
            failure(reason);
    }
    MediaSession::FailureCallback failure;
    // A telephone event from the far end.
    void receiveTone(char tone) {
        if (toneReceived)
            toneReceived(tone);
    }
    MediaSession::ToneCallback toneReceived;
    // The engine finds the network path gone (ICE disconnected or failed).
    void losePath() {
        if (pathLost)
            pathLost();
    }
    MediaSession::PathLostCallback pathLost;
    // The figures getStats reports.
    CallStats stats;
};

// A media engine that answers at once with small complete SDP texts carrying the asked direction.
class FakeMediaFactory final : public MediaFactory {
public:
    explicit FakeMediaFactory(const Clock* clock = nullptr)
        : m_clock(clock) {}

    std::unique_ptr<MediaSession> createSession(const MediaStreamPtr& localStream,
                                                const CallOptions& options) override;

    // Every session made so far, oldest first.
    const QList<std::shared_ptr<FakeMediaRecord>>& sessions() const { return m_sessions; }
    std::shared_ptr<FakeMediaRecord> last() const {
        return m_sessions.isEmpty() ? nullptr : m_sessions.last();
    }
    // The next offers and answers fail (the engine reports nothing usable).
    void setFailing(bool failing) { m_failing = failing; }
    // Each session states ICE credentials of its own ("fake1", "fake2", ...) in its descriptions, as an
    // engine making a new transport does; without this every session says "fake".
    void setFreshIceCredentials(bool fresh) { m_freshIce = fresh; }
    // Sessions made from now on offer this text as it is (empty: the usual small offer).
    void setOffer(QByteArray sdp) { m_offer = std::move(sdp); }
    // The engine takes its time, as a real one gathering candidates does: offers and answers asked for from
    // now on wait until released, oldest first.
    void holdDescriptions() { m_descriptions.held = true; }
    void releaseDescriptions();

    // Offers and answers asked for while held.
    struct HeldDescriptions {
        bool held = false;
        QList<std::function<void()>> waiting;
    };

    static QByteArray sdp(MediaDirection direction, bool video = false);

private:
    const Clock* m_clock;
    bool m_failing = false;
    bool m_freshIce = false;
    QByteArray m_offer;
    HeldDescriptions m_descriptions;
    QList<std::shared_ptr<FakeMediaRecord>> m_sessions;
};

// A stream handle for tests.
class FakeStream final : public MediaStream {};

} // namespace merovox::sipua::testing
