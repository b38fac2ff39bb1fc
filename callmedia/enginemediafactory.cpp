#include "enginemediafactory.h"

#include "enginemediasession.h"
#include "enginestream.h"

#include <media/mediaengine.h>
#include <media/peerconnection.h>

namespace merovox::callmedia {

std::unique_ptr<sipua::MediaSession>
EngineMediaFactory::createSession(const sipua::MediaStreamPtr& localStream, const sipua::CallOptions&) {
    // Audio only: the engine neither captures nor offers video, whatever the call options say.
    auto connection = m_engine.createPeerConnection();
    if (auto capture = EngineStream::unwrap(localStream))
        connection->addStream(std::move(capture));
    return std::make_unique<EngineMediaSession>(std::move(connection));
}

} // namespace merovox::callmedia
