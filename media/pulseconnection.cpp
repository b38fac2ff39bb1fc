/*
 * Runs a PulseAudio context and its streams on a main loop that advances only while runUntil() or
 * dispatchPending() is called. A user first lets keepStream() apply a device change or discard a
 * dead stream, then calls openOnDeviceOrDefault() if none is left. That connects the context
 * through ensureReady() and hands over to the caller's function, which creates a stream and waits
 * for it. Both waits go through runUntil(), which gives up once the context fails.
 */
#include "pulseconnection.h"

#include "logging.h"

#include <chrono>
#include <pulse/error.h>
#include <pulse/proplist.h>

namespace merovox::media {

namespace {

using Clock = std::chrono::steady_clock;

bool failed(pa_context_state_t state) {
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

} // namespace

PulseConnection::PulseConnection()
    : m_loop(pa_mainloop_new()) {}

PulseConnection::~PulseConnection() {
    disconnect();
    // The context uses this loop's API, so it has to be gone before the loop is freed.
    pa_mainloop_free(m_loop);
}

void PulseConnection::disconnect() {
    if (!m_context)
        return;
    // Kept because errorText() has no context to ask once this one is released.
    m_lastError = pa_context_errno(m_context);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

bool PulseConnection::ensureReady(int timeoutMs) {
    if (m_context && failed(pa_context_get_state(m_context)))
        disconnect();
    if (!m_context) {
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Merovox");
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            qCWarning(lcMedia) << "the sound server cannot be reached:"
                               << pa_strerror(pa_context_errno(m_context));
            disconnect();
            return false;
        }
    }
    // A context still connecting at the timeout is kept, so the next call goes on waiting for it.
    // Failure also ends the wait, hence the second look at the state.
    return runUntil(
               [this] {
                   const pa_context_state_t state = pa_context_get_state(m_context);
                   return state == PA_CONTEXT_READY || failed(state);
               },
               timeoutMs) &&
           pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

pa_stream* PulseConnection::newCallStream() {
    if (!m_context)
        return nullptr;
    const pa_sample_spec format{PA_SAMPLE_S16LE, CallRate, 1};
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "phone");
    pa_stream* stream = pa_stream_new_with_proplist(m_context, "Call", &format, nullptr, properties);
    pa_proplist_free(properties);
    return stream;
}

bool PulseConnection::waitUntilReady(pa_stream* stream, int timeoutMs,
                                     const std::function<bool()>& interrupted) {
    runUntil(
        [&] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return (interrupted && interrupted()) || state == PA_STREAM_READY || state == PA_STREAM_FAILED ||
                   state == PA_STREAM_TERMINATED;
        },
        timeoutMs);
    // An interrupted wait ends early too, so the state decides the result.
    return pa_stream_get_state(stream) == PA_STREAM_READY;
}

bool PulseConnection::openOnDeviceOrDefault(const QByteArray& device, int timeoutMs,
                                            const std::function<bool(const char*)>& open) {
    // An empty device goes straight to the default. A failed `open` must clean up its own stream,
    // since it may be called again at once.
    return ensureReady(timeoutMs) && ((!device.isEmpty() && open(device.constData())) || open(nullptr));
}

void PulseConnection::closeStream(pa_stream*& stream) {
    if (!stream)
        return;
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

bool PulseConnection::keepStream(pa_stream*& stream, PendingDevice& requested, QByteArray& device,
                                 const std::function<void()>& close) {
    // `close` runs even when there is no stream, so it must accept that.
    if (std::optional<QByteArray> next = requested.take()) {
        device = *next;
        close();
    }
    if (stream && pa_stream_get_state(stream) != PA_STREAM_READY)
        close();
    return stream != nullptr;
}

const char* PulseConnection::errorText() const {
    return pa_strerror(m_context ? pa_context_errno(m_context) : m_lastError);
}

void PulseConnection::dispatchPending() {
    // One pass reads what arrived and sends what was queued before it (a write is sent by the pass after it).
    pa_mainloop_iterate(m_loop, 0, nullptr);
}

bool PulseConnection::runUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (m_context && failed(pa_context_get_state(m_context)))
            return false;
        // The time left is worked out anew each round, so wake-ups and unrelated traffic don't
        // extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(m_loop, int(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0 ||
            pa_mainloop_dispatch(m_loop) < 0)
            return false;
    }
    return true;
}

void PulseConnection::wakeUp() {
    pa_mainloop_wakeup(m_loop);
}

} // namespace merovox::media
