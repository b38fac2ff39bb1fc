#pragma once

#include <atomic>

typedef struct _GstPad GstPad;

namespace merovox::media {

// Drops, at random, the share in percent that `percent` holds (read for every packet) of the packets that
// leave through `pad`: a lossy network path, for test members. `percent` outlives the pad.
void dropShareOfPackets(GstPad* pad, const std::atomic<int>& percent);

} // namespace merovox::media
