#pragma once

#include <cstdint>
#include <mutex>

namespace merovox::media {

// Which of a call's remote sources plays. A relay that forwards another party (after a transfer, or a
// re-INVITE on its plain leg) starts a new RTP source on the same stream; webrtcbin gives each source a
// pad of its own, and all of them are decoded. The newest source plays from its first packet; an older one
// plays again only once the playing one has been quiet for a while, so two sources never mix.
// Asked from the sources' streaming threads.
class RemoteSources {
public:
    static constexpr int64_t QuietBeforeTakeOverUs = 200'000;

    // A number for a new source; later sources get higher numbers.
    int add();
    // Whether a packet of `source` that arrives at `nowUs` (a monotonic clock) plays.
    bool plays(int source, int64_t nowUs);

private:
    std::mutex m_lock;
    int m_sources = 0;
    int m_playing = -1;
    int64_t m_lastPlayedUs = 0;
};

} // namespace merovox::media
