#pragma once

// Small helpers around GStreamer's C API shared by the engine's parts. Not part of the public API.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <gst/gst.h>
#include <memory>
#include <mutex>

namespace merovox::media {

// Initialises GStreamer once per process; safe to call from any thread.
void ensureGStreamer();

// On a worker thread, makes the process-wide DTLS certificate and loads the plugins of every element a call
// uses, so that the first call pays for neither.
void prepareForCalls();
// A call's pipeline is built only after that preparation (waiting for what is left of it), never beside it.
void waitUntilPreparedForCalls();

struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T> using GstPtr = std::unique_ptr<T, GstObjectUnref>;

// The running time of `element`'s pipeline now; none while it has no clock.
GstClockTime runningTimeNow(GstElement* element);

// Makes an element or returns null; `name` may be null.
GstElement* makeElement(const char* factory, const char* name = nullptr);

// Hands work from GStreamer's threads to the thread of a QObject. Callbacks hold a shared pointer to the
// bridge; once the owner detaches it (before it tears its pipeline down), late callbacks are dropped.
class ThreadBridge {
public:
    explicit ThreadBridge(QObject* target)
        : m_target(target) {}

    void post(std::function<void()> work);
    void detach();

private:
    std::mutex m_mutex;
    QObject* m_target;
};

} // namespace merovox::media
