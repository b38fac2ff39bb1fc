/*
 * Arbitrates between sources under one lock. With source 1 playing, source 2 takes over at once,
 * while source 0 is refused until 200 ms after the last packet played.
 */
#include "remotesources.h"

namespace merovox::media {

int RemoteSources::add() {
    const std::lock_guard<std::mutex> locked(m_lock);
    return m_sources++;
}

bool RemoteSources::plays(int source, int64_t nowUs) {
    const std::lock_guard<std::mutex> locked(m_lock);
    // `m_playing` starts at -1, so the first source, 0, passes as a newer one.
    const bool takesOver = source > m_playing || nowUs - m_lastPlayedUs >= QuietBeforeTakeOverUs;
    if (source != m_playing && !takesOver)
        return false;
    m_playing = source;
    m_lastPlayedUs = nowUs;
    return true;
}

} // namespace merovox::media
