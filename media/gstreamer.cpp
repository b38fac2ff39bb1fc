#include "gstreamer.h"

#include "logging.h"
#include "opuscodec.h"

#include <future>

namespace merovox::media {

void ensureGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // mpg123 and libav decode MP3 at the same rank, and decodebin then takes libav's by its name; loaded for
        // a ringtone, libav's libraries (libavcodec, libavfilter and all they link) cost ~30 MB of resident
        // memory for the rest of the run.
        if (GstPluginFeature* mpg123 = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec")) {
            gst_plugin_feature_set_rank(mpg123, gst_plugin_feature_get_rank(mpg123) + 1);
            gst_object_unref(mpg123);
        }
        gst_element_register(nullptr, OpusEncoderFactory, GST_RANK_NONE, opusEncoderType());
        gst_element_register(nullptr, OpusDecoderFactory, GST_RANK_NONE, opusDecoderType());
    });
}

namespace {

// The preparation's end; it runs once per process.
std::shared_future<void>& preparation() {
    static std::shared_future<void> done;
    return done;
}

} // namespace

void prepareForCalls() {
    ensureGStreamer();
    static std::once_flag once;
    std::call_once(once, [] {
        preparation() = std::async(std::launch::async, [] {
            // The DTLS elements share one certificate per process, generated when the first of them is made;
            // the others load their plugins on first use (webrtcbin makes its transport's when it first offers).
            for (const char* factory :
                 {"dtlsdec", "webrtcbin", "dtlssrtpenc", "dtlssrtpdec", "srtpenc", "srtpdec", "nicesrc", "nicesink",
                  "rtpbin", "rtpjitterbuffer", "rtpstorage", "rtprtxsend", "rtprtxreceive", "rtpulpfecdec",
                  "rtpredenc", "rtpreddec", "rtpfunnel", OpusEncoderFactory, OpusDecoderFactory, "rtpopuspay",
                  "rtpopusdepay", "rtpdtmfsrc", "rtpdtmfmux", "rtpdtmfdepay", "webrtcdsp", "webrtcechoprobe",
                  "audioconvert", "audioresample", "volume", "valve", "appsrc", "appsink", "tee", "queue",
                  "funnel", "capsfilter"}) {
                if (GstElement* element = gst_element_factory_make(factory, nullptr))
                    gst_object_unref(gst_object_ref_sink(element));
            }
        }).share();
    });
}

void waitUntilPreparedForCalls() {
    prepareForCalls();
    preparation().wait();
}

GstClockTime runningTimeNow(GstElement* element) {
    GstClock* clock = gst_element_get_clock(element);
    if (!clock)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(element);
    gst_object_unref(clock);
    return now;
}

GstElement* makeElement(const char* factory, const char* name) {
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        qCWarning(lcMedia) << "GStreamer element" << factory << "is not available";
    return element;
}

void ThreadBridge::post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    if (m_target)
        QMetaObject::invokeMethod(m_target, std::move(work), Qt::QueuedConnection);
}

void ThreadBridge::detach() {
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

} // namespace merovox::media
