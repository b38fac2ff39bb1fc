#pragma once

#include <sipua/media.h>

namespace merovox::media {
class MediaEngine;
}

namespace merovox::callmedia {

// Gives every call of the user agent a peer connection of the media engine. The engine must outlive the
// factory and every session it made.
class EngineMediaFactory final : public sipua::MediaFactory {
public:
    explicit EngineMediaFactory(media::MediaEngine& engine)
        : m_engine(engine) {}

    std::unique_ptr<sipua::MediaSession> createSession(const sipua::MediaStreamPtr& localStream,
                                                       const sipua::CallOptions& options) override;

private:
    media::MediaEngine& m_engine;
};

} // namespace merovox::callmedia
