/*
 * Turns GStreamer's statistics structures into the call figures used elsewhere, with times in
 * milliseconds. readCallStats() walks the structures nested in one webrtcbin reply, while
 * readJitterBuffers() and packetsConcealed() query the jitter buffer elements of a pipeline
 * through a shared helper, which visits the elements and releases what it fetched.
 */
#include "callstatistics.h"

#include <algorithm>
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>
#include <optional>

namespace merovox::media {

namespace {

// A field that is absent or holds another type gives nullopt, so callers can tell a missing figure
// from a measured 0.
std::optional<double> statDouble(const GstStructure* stats, const char* field) {
    double value = 0;
    return gst_structure_get_double(stats, field, &value) ? std::optional(value) : std::nullopt;
}

// webrtcbin 1.22 leaves packets-lost out of inbound-rtp; the RTP session's own figure for the source holds
// it. That count is expected minus received, so duplicates can make it negative: none were lost then.
std::optional<qint64> inboundPacketsLost(const GstStructure* inbound) {
    gint64 lost = 0;
    if (gst_structure_get_int64(inbound, "packets-lost", &lost))
        return std::max<qint64>(lost, 0);
    // The nested structure stays owned by `inbound`. Its count is a gint, not a gint64, and the
    // typed getters fail on a mismatch, hence the separate variable; a count of -3 becomes 0.
    const GValue* source = gst_structure_get_value(inbound, "gst-rtpsource-stats");
    gint sourceLost = 0;
    if (source && GST_VALUE_HOLDS_STRUCTURE(source) &&
        gst_structure_get_int(gst_value_get_structure(source), "packets-lost", &sourceLost))
        return std::max<qint64>(sourceLost, 0);
    return std::nullopt;
}

// Hands the statistics of every receive jitter buffer in `pipeline` to `read`.
template <typename Read> void forEachJitterBuffer(GstBin* pipeline, Read read) {
    GstIterator* buffers = gst_bin_iterate_all_by_element_factory_name(pipeline, "rtpjitterbuffer");
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(buffers, &item) == GST_ITERATOR_OK) {
        GstStructure* stats = nullptr;
        // The property read hands over a copy, freed right after `read` returns, so a reader must
        // take its numbers out and keep no pointer.
        g_object_get(g_value_get_object(&item), "stats", &stats, nullptr);
        if (stats) {
            read(stats);
            gst_structure_free(stats);
        }
        // Drops the reference to this element but keeps the value's type, ready for the next one.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(buffers);
}

} // namespace

telephony::CallStats readCallStats(const GstStructure* reply) {
    telephony::CallStats result;
    if (!reply)
        return result;
    for (int i = 0; i < gst_structure_n_fields(reply); ++i) {
        const GValue* value = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
        // The reply may also hold plain fields, which are no statistics objects.
        if (!GST_VALUE_HOLDS_STRUCTURE(value))
            continue;
        const GstStructure* stats = gst_value_get_structure(value);
        GstWebRTCStatsType type{};
        if (!gst_structure_get(stats, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
            continue;
        if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP) {
            // Seconds become milliseconds: 0.045 gives 45. If several objects of one type carry a
            // figure, the last one read wins.
            if (auto rtt = statDouble(stats, "round-trip-time"))
                result.roundTripTimeMs = *rtt * 1000.0;
        } else if (type == GST_WEBRTC_STATS_INBOUND_RTP) {
            if (auto jitter = statDouble(stats, "jitter"))
                result.jitterMs = *jitter * 1000.0;
            if (auto lost = inboundPacketsLost(stats))
                result.packetsLost = *lost;
            guint64 received = 0;
            if (gst_structure_get_uint64(stats, "packets-received", &received))
                result.packetsReceived = received;
        }
    }
    return result;
}

JitterBufferDepth::Report readJitterBuffers(GstBin* pipeline) {
    JitterBufferDepth::Report report;
    forEachJitterBuffer(pipeline, [&report](const GstStructure* stats) {
        guint64 late = 0;
        guint64 jitterNs = 0;
        if (gst_structure_get_uint64(stats, "num-late", &late))
            report.late += late;
        // Nanoseconds become milliseconds: buffers at 8000000 and 12500000 give 12.5, the larger,
        // not a sum.
        if (gst_structure_get_uint64(stats, "avg-jitter", &jitterNs))
            report.averageJitterMs = std::max(report.averageJitterMs, double(jitterNs) / 1e6);
    });
    return report;
}

std::uint64_t packetsConcealed(GstBin* pipeline) {
    // Stays 0 when the pipeline has no jitter buffer, as when none of them lost a packet.
    std::uint64_t concealed = 0;
    forEachJitterBuffer(pipeline, [&concealed](const GstStructure* stats) {
        guint64 lost = 0;
        if (gst_structure_get_uint64(stats, "num-lost", &lost))
            concealed += lost;
    });
    return concealed;
}

} // namespace merovox::media
