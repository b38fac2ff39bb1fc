/*
 * Loses a random share of a pad's traffic in a probe that decides per buffer or whole buffer list.
 */
#include "sendloss.h"

#include <QtCore/QRandomGenerator>
#include <gst/gst.h>

namespace merovox::media {

void dropShareOfPackets(GstPad* pad, const std::atomic<int>& percent) {
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            const int share = static_cast<const std::atomic<int>*>(data)->load(std::memory_order_relaxed);
            // bounded(100) yields 0 to 99: 25 drops about a quarter, 100 drops everything.
            const bool drop = share > 0 && int(QRandomGenerator::global()->bounded(100)) < share;
            return drop ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        },
        const_cast<std::atomic<int>*>(&percent), nullptr);
}

} // namespace merovox::media
