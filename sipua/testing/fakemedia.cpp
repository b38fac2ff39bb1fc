/*
 * Plays the media engine in tests: the factory hands out sessions that return canned SDP and note
 * what they were asked in a record. Factory and session share that record, so a test can read it
 * after the session is gone, and can raise engine events through it while the session lives.
 * Sessions also refer to the factory's failing flag and its queue of held descriptions, so the
 * factory must outlive them. Offers and answers both pass through deliver(), which calls back at
 * once or queues until releaseDescriptions().
 */
#include "fakemedia.h"

namespace merovox::sipua::testing {

namespace {

class FakeMediaSession final : public MediaSession {
public:
    FakeMediaSession(std::shared_ptr<FakeMediaRecord> record, const Clock* clock, const bool& failing,
                     QByteArray offer, FakeMediaFactory::HeldDescriptions& held, QByteArray ufrag)
        : m_record(std::move(record))
        , m_clock(clock)
        , m_failing(failing)
        , m_offer(std::move(offer))
        , m_held(held)
        , m_ufrag(std::move(ufrag)) {}
    // The record lives on in the factory, so its callbacks are cleared here; fail(), receiveTone()
    // and losePath() then do nothing instead of calling into owners that may be gone.
    ~FakeMediaSession() override {
        m_record->alive = false;
        m_record->failure = nullptr;
        m_record->toneReceived = nullptr;
        m_record->pathLost = nullptr;
    }

    void createOffer(MediaDirection direction, SdpCallback done) override {
        m_record->offeredDirections.append(direction);
        // A text given by setOffer() goes out untouched, without the direction or the session's
        // own ufrag.
        deliver(m_offer.isEmpty() ? withUfrag(FakeMediaFactory::sdp(direction)) : m_offer, std::move(done));
    }

    void createAnswer(MediaDirection direction, SdpCallback done) override {
        m_record->answeredDirections.append(direction);
        deliver(withUfrag(FakeMediaFactory::sdp(direction)), std::move(done));
    }

    void setRemoteDescription(const QByteArray& sdp, bool, DoneCallback done) override {
        m_record->remoteDescriptions.append(sdp);
        // Worked out before done() runs, because that callback could set another description and
        // change the count.
        const bool first = m_record->remoteDescriptions.size() == 1;
        done(!m_failing);
        // The remote stream is announced once per session, after the first description has been
        // acknowledged.
        if (first && m_streams)
            m_streams(Originator::Remote, std::make_shared<FakeStream>());
    }

    void setMuted(bool muted) override { m_record->muted = muted; }

    void sendDtmf(char tone, int durationMs) override {
        // Without a clock the tone is stamped 0.
        m_record->tones.append({tone, durationMs, m_clock ? m_clock->now() : 0});
    }

    void setStreamCallback(StreamCallback callback) override { m_streams = std::move(callback); }
    void setFailureCallback(FailureCallback callback) override { m_record->failure = std::move(callback); }
    void setToneCallback(ToneCallback callback) override { m_record->toneReceived = std::move(callback); }
    void setPathLostCallback(PathLostCallback callback) override { m_record->pathLost = std::move(callback); }
    void getStats(StatsCallback done) override { done(m_record->stats); }

private:
    QByteArray withUfrag(QByteArray sdp) const {
        // Matching the attribute name as well leaves the "fake" text in a=ice-pwd alone.
        return m_ufrag.isEmpty() ? sdp : sdp.replace("a=ice-ufrag:fake", "a=ice-ufrag:" + m_ufrag);
    }

    void deliver(const QByteArray& description, SdpCallback done) {
        // Captures the record rather than the session, which may be destroyed while this waits in
        // the queue. The failing flag is captured by address, so its value at delivery counts, not
        // the one at the request.
        auto now = [record = m_record, failing = &m_failing, description, done = std::move(done)] {
            if (!record->alive)
                return;
            done(*failing ? std::nullopt : std::optional<QByteArray>(description));
            // Counted after the callback returns, through the captured record, so it works even if
            // the callback destroyed the session.
            ++record->descriptionsDelivered;
        };
        if (m_held.held)
            m_held.waiting.append(std::move(now));
        else
            now();
    }

    std::shared_ptr<FakeMediaRecord> m_record;
    const Clock* m_clock;
    const bool& m_failing;
    const QByteArray m_offer;
    FakeMediaFactory::HeldDescriptions& m_held;
    const QByteArray m_ufrag;
    StreamCallback m_streams;
};

QByteArray directionAttribute(MediaDirection direction) {
    switch (direction) {
    case MediaDirection::SendRecv:
        return "a=sendrecv";
    case MediaDirection::SendOnly:
        return "a=sendonly";
    case MediaDirection::RecvOnly:
        return "a=recvonly";
    case MediaDirection::Inactive:
        return "a=inactive";
    }
    return {};
}

} // namespace

std::unique_ptr<MediaSession> FakeMediaFactory::createSession(const MediaStreamPtr& localStream,
                                                              const CallOptions& options) {
    auto record = std::make_shared<FakeMediaRecord>();
    record->localStream = localStream;
    record->options = options;
    m_sessions.append(record);
    // The record is already in the list, so the first session gets "fake1".
    const QByteArray ufrag = m_freshIce ? "fake" + QByteArray::number(m_sessions.size()) : QByteArray();
    return std::make_unique<FakeMediaSession>(record, m_clock, m_failing, m_offer, m_descriptions, ufrag);
}

void FakeMediaFactory::releaseDescriptions() {
    // Cleared first, so that requests made inside the callbacks are delivered at once. The queue
    // is moved out before the loop, so a callback that holds again appends to a fresh list and not
    // to the one being walked.
    m_descriptions.held = false;
    for (const auto& deliver : std::exchange(m_descriptions.waiting, {}))
        deliver();
}

QByteArray FakeMediaFactory::sdp(MediaDirection direction, bool video) {
    // Complete, as the engine sends it once gathering is over: the default candidate in c= and m=.
    QByteArray text =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
        "m=audio 40000 UDP/TLS/RTP/SAVPF 111 101\r\nc=IN IP4 "
        "127.0.0.1\r\na=mid:0\r\na=ice-ufrag:fake\r\na=ice-pwd:fakefakefakefakefakefake\r\n"
        "a=fingerprint:sha-256 "
        "6B:8B:F0:65:5F:78:E2:51:3B:AC:6F:F3:3F:46:1B:35:DC:B8:5F:64:1A:24:C2:43:F0:A1:58:D0:A1:2C:19:08\r\n"
        "a=setup:actpass\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
        "a=rtpmap:101 telephone-event/48000\r\na=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host\r\n" +
        directionAttribute(direction) + "\r\n";
    // The direction line above belongs to the audio section; the video section states none, which
    // SDP reads as sendrecv.
    if (video)
        text +=
            "m=video 40002 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 127.0.0.1\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\n"
            "a=candidate:1 1 UDP 2015363327 127.0.0.1 40002 typ host\r\n";
    return text;
}

} // namespace merovox::sipua::testing
