#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <telephony/callstats.h>
#include <telephony/mediadirection.h>

namespace merovox::sipua {

// What the agent needs from the media engine. The program wires its WebRTC engine in; tests use a fake. Every
// callback may come later on the same (UI) thread, or at once. A callback may end the call; the agent lets go
// of the call's session only once control is back in the event loop, never inside one of its callbacks.

// A captured or received media stream, owned by the engine; the agent only passes it on.
class MediaStream {
public:
    virtual ~MediaStream() = default;
};
using MediaStreamPtr = std::shared_ptr<MediaStream>;

using merovox::telephony::CallStats;
using merovox::telephony::MediaDirection;

// Which side an event or a stream comes from: this agent or the far end.
enum class Originator { Local, Remote };

struct CallOptions {
    bool audio = true;
    bool video = false;
};

// The media of one call: SDP offers and answers (complete, non-trickle), hold direction, mute, RFC 2833
// telephone events and the quality figures.
class MediaSession {
public:
    using SdpCallback = std::function<void(std::optional<QByteArray> sdp)>; // nullopt: the engine failed
    using DoneCallback = std::function<void(bool ok)>;
    using StreamCallback = std::function<void(Originator originator, MediaStreamPtr stream)>;
    using FailureCallback = std::function<void(const QString& reason)>;
    using ToneCallback = std::function<void(char tone)>;
    using StatsCallback = std::function<void(const CallStats& stats)>;
    using PathLostCallback = std::function<void()>;

    virtual ~MediaSession() = default;

    virtual void createOffer(MediaDirection direction, SdpCallback done) = 0;
    // After setRemoteDescription with an offer.
    virtual void createAnswer(MediaDirection direction, SdpCallback done) = 0;
    virtual void setRemoteDescription(const QByteArray& sdp, bool isOffer, DoneCallback done) = 0;
    virtual void setMuted(bool muted) = 0;
    // One telephone event (0-9, *, #, A-D).
    virtual void sendDtmf(char tone, int durationMs) = 0;
    // Streams as they appear (the local capture once attached, the remote one when media arrives).
    virtual void setStreamCallback(StreamCallback callback) = 0;
    // The media broke down (a device, the network path, the engine): the call cannot go on.
    virtual void setFailureCallback(FailureCallback callback) = 0;
    // The network path stopped carrying the media (ICE disconnected or failed). The call may still be
    // restored with a new transport; the session does not fail for this on its own.
    virtual void setPathLostCallback(PathLostCallback callback) = 0;
    // Telephone events from the far end, one call per tone.
    virtual void setToneCallback(ToneCallback callback) = 0;
    // The call's quality figures as last reported; `done` is not called once the session is gone.
    virtual void getStats(StatsCallback done) = 0;
};

class MediaFactory {
public:
    virtual ~MediaFactory() = default;
    virtual std::unique_ptr<MediaSession> createSession(const MediaStreamPtr& localStream,
                                                        const CallOptions& options) = 0;
};

} // namespace merovox::sipua
