#pragma once

#include <media/mediastream.h>
#include <sipua/media.h>

namespace merovox::callmedia {

// A stream of the engine as the user agent carries it: the agent only passes streams on, the engine's code
// (renderers, the call screen) takes the engine's stream back out.
class EngineStream final : public sipua::MediaStream {
public:
    explicit EngineStream(media::MediaStreamPtr stream)
        : m_stream(std::move(stream)) {}

    const media::MediaStreamPtr& stream() const { return m_stream; }

    static sipua::MediaStreamPtr wrap(media::MediaStreamPtr stream) {
        return stream ? std::make_shared<EngineStream>(std::move(stream)) : nullptr;
    }
    // The engine's stream inside an agent stream; null for streams that did not come from the engine.
    static media::MediaStreamPtr unwrap(const sipua::MediaStreamPtr& stream) {
        const auto* engineStream = dynamic_cast<const EngineStream*>(stream.get());
        return engineStream ? engineStream->stream() : nullptr;
    }

private:
    media::MediaStreamPtr m_stream;
};

} // namespace merovox::callmedia
