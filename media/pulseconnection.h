#pragma once

#include "pendingdevice.h"

#include <QtCore/QByteArray>
#include <functional>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

namespace merovox::media {

// A connection to the sound server driven by the thread that uses it: a plain (not threaded) PulseAudio main
// loop that the owner runs when it has audio to hand over or wants audio, so no client thread wakes between
// packets. Every call, including the first connect, comes from that one thread; only wakeUp() may come from
// any thread.
class PulseConnection {
public:
    // Call audio: 48 kHz, mono, 16-bit.
    static constexpr int CallRate = 48000;
    static constexpr auto CallCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects if not connected yet (or again after the server went away); false while the server cannot be
    // reached, which `timeoutMs` bounds.
    bool ensureReady(int timeoutMs);
    pa_context* context() const { return m_context; }
    // Why the server last refused or dropped this connection, for the log.
    const char* errorText() const;

    // A stream of call audio (media role "phone", so that the server may quiet music for it);
    // null when the connection is not ready.
    pa_stream* newCallStream();
    // Runs the loop until `stream`, just connected, is ready or has failed, or `interrupted` holds; true
    // when ready.
    bool waitUntilReady(pa_stream* stream, int timeoutMs, const std::function<bool()>& interrupted = {});
    // Connects if needed, then has `open` open a stream on `device`, or on the default device when that
    // fails (a device that is gone, or never was, leaves the call on the default one); false when neither
    // opens.
    bool openOnDeviceOrDefault(const QByteArray& device, int timeoutMs,
                               const std::function<bool(const char* deviceName)>& open);
    // Ends `stream`, if any, and forgets it.
    static void closeStream(pa_stream*& stream);
    // What a call stream does before each use: a device asked for since the last use becomes `device`, and
    // `close` ends the stream for it, as it does a stream that is no longer ready. True when `stream` is
    // still there to use; otherwise the caller opens one on `device`.
    static bool keepStream(pa_stream*& stream, PendingDevice& requested, QByteArray& device,
                           const std::function<void()>& close);

    // Handles whatever the server has sent and sends what is queued, without waiting.
    void dispatchPending();
    // Runs the loop until `done` holds, the server fails or `timeoutMs` passes; returns `done()`.
    bool runUntil(const std::function<bool()>& done, int timeoutMs);
    // Makes a waiting runUntil() look at its condition again.
    void wakeUp();

private:
    void disconnect();

    pa_mainloop* m_loop;
    pa_context* m_context = nullptr;
    int m_lastError = PA_OK;
};

} // namespace merovox::media
