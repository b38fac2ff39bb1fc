// A remote offer or answer, as a peer sends it: every reading of it ends, and a description the engine
// rewrites is still a description it reads back the same way.
#include "sdp.h"

#include <cstdint>
#include <cstdlib>
#include <telephony/sdpreading.h>

namespace sdp = merovox::media::sdp;
using merovox::media::MediaDirection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)merovox::telephony::audioDirection(bytes);
    (void)merovox::telephony::hasVideo(bytes);

    const QString text = QString::fromUtf8(bytes);
    (void)sdp::offersUsableAudio(text);
    (void)sdp::negotiatedCodec(text);
    (void)sdp::setupRole(text);
    (void)sdp::withTelephoneEvent(text, text);
    const QString complete =
        sdp::completed(text, {{0, QStringLiteral("candidate:1 1 UDP 2122260223 127.0.0.1 9 typ host")}});
    if (!sdp::isValid(text))
        return 0;

    if (!sdp::isValid(complete))
        std::abort();

    const QString held = sdp::withDirection(text, MediaDirection::SendOnly);
    if (!sdp::isValid(held))
        std::abort();
    const QString active = sdp::withSetupRole(text, QStringLiteral("active"));
    if (!sdp::isValid(active))
        std::abort();
    return 0;
}
