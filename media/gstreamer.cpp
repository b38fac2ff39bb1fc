#include "gstreamer.h"

#include <QtCore/QDebug>
#include <thread>

namespace merovox::media {

void ensureGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

void prepareDtlsCertificate() {
    ensureGStreamer();
    static std::once_flag once;
    std::call_once(once, [] {
        // The DTLS elements share one certificate per process, generated when the first of them is made.
        std::thread([] {
            if (GstElement* decoder = makeElement("dtlsdec"))
                gst_object_unref(decoder);
        }).detach();
    });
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
        qWarning() << "media: GStreamer element" << factory << "is not available";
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
