/*
 * Runs the owner's side of one call's connection: it stores what the owner asks for and passes
 * mute, device changes and tones on to the capture, playout and send objects when these exist.
 * Device changes arrive as engine signals; the end of a tone and the jitter buffer checks are
 * driven by timers. A description or statistics callback is taken out of its store before it is
 * called, so it runs at most once.
 */
#include "peerconnection.h"

#include "callstatistics.h"
#include "logging.h"
#include "peerconnectionprivate.h"

#include <QtCore/QPointer>
#include <algorithm>
#include <telephony/dtmf.h>

namespace merovox::media {

PeerConnection::PeerConnection(MediaEngine& engine, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, engine)) {
    d->toneEnd.setSingleShot(true);
    connect(&d->toneEnd, &QTimer::timeout, this, [this] {
        if (d->send)
            d->send->stopTone();
    });
    d->jitterCheck.setInterval(JitterBufferDepth::ReportIntervalMs);
    connect(&d->jitterCheck, &QTimer::timeout, this, [this] { d->checkJitterBuffer(); });
    connect(&engine, &MediaEngine::audioInputChanged, this, [this](const QString& deviceId) {
        if (d->capture)
            d->capture->setDevice(deviceId);
    });
    connect(&engine, &MediaEngine::audioOutputChanged, this, [this](const QString& deviceId) {
        if (d->playout)
            d->playout->setDevice(deviceId);
    });
    d->build();
}

PeerConnection::~PeerConnection() {
    // Deleting an open connection therefore still answers a pending description with "closed" and
    // emits the closed state.
    close();
}

void PeerConnection::setIceFailureFatal(bool fatal) {
    d->iceFailureFatal = fatal;
}

void PeerConnection::close() {
    if (d->closed && !d->pipeline)
        return;
    // Set first, so that fail() ignores a failure reported during the teardown or from the
    // callback below.
    d->closed = true;
    d->teardown();
    if (d->pendingDescription) {
        const QPointer<PeerConnection> alive(this);
        std::exchange(d->pendingDescription, nullptr)(Description{{}, QStringLiteral("closed")});
        if (!alive)
            return;
    }
    if (d->ice != IceConnectionState::Closed) {
        d->ice = IceConnectionState::Closed;
        emit iceConnectionStateChanged(d->ice);
    }
}

// A broken pipeline may post one error after another: the first is reported, and a description still asked
// for fails with each. Whoever is told may end the call and delete this connection, so nothing of it is
// touched after a callback or a signal.
void PeerConnection::Private::fail(const QString& reason) {
    if (closed)
        return;
    const bool first = !failed;
    failed = true;
    if (first)
        qCWarning(lcMedia) << "call media failed:" << reason;
    gathering.stop();
    const QPointer<PeerConnection> alive(q);
    if (pendingDescription) {
        std::exchange(pendingDescription, nullptr)(Description{{}, reason});
        if (!alive)
            return;
    }
    if (first)
        emit q->failed(reason);
}

// Wraps a handler for a reply that comes later. It runs on whichever thread settles the promise,
// so results for the owner have to be posted, as getStats does. The heap-allocated Pending lives
// as long as the promise and is deleted with it.
GstPromise* PeerConnection::Private::promise(std::function<void(Private*, GstPromise*)> handler) {
    struct Pending {
        Context context;
        std::function<void(Private*, GstPromise*)> handler;
    };
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            pending->handler(pending->context.d, promise);
        },
        new Pending{*context, std::move(handler)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void PeerConnection::addStream(MediaStreamPtr stream) {
    d->localStream = std::move(stream);
}

MediaStreamPtr PeerConnection::localStream() const {
    return d->localStream;
}

MediaStreamPtr PeerConnection::remoteStream() const {
    return d->remoteStream;
}

void PeerConnection::setDirection(MediaDirection direction) {
    d->requested = direction;
}

MediaDirection PeerConnection::direction() const {
    return d->requested;
}

void PeerConnection::setMuted(bool muted) {
    d->muted = muted;
    if (d->capture)
        d->capture->setMuted(muted);
}

bool PeerConnection::isMuted() const {
    return d->muted;
}

bool PeerConnection::sendTone(QChar tone, int durationMs) {
    const int event = telephony::dtmfEvent(tone);
    if (!d->send || !d->send->canSendDtmf() || event < 0 || d->toneEnd.isActive())
        return false;
    d->send->startTone(event);
    // The running timer is also what marks a tone as still sounding; a duration of 10 ms is raised
    // to 40.
    d->toneEnd.start(std::clamp(durationMs, 40, 6000));
    return true;
}

void PeerConnection::getStats(std::function<void(const telephony::CallStats&)> done) {
    if (d->closed) {
        // Called before getStats returns, with empty statistics.
        done({});
        return;
    }
    const quint64 id = ++d->lastStatsRequest;
    // Stored before the request goes out, since the reply may come on another thread at once.
    d->statsRequests.insert(id, std::move(done));
    g_signal_emit_by_name(d->webrtc, "get-stats", nullptr, d->promise([id](Private* d, GstPromise* promise) {
        telephony::CallStats stats;
        // The promise is already settled here, so the wait returns at once; without a reply the
        // callback still gets default statistics.
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
            stats = readCallStats(gst_promise_get_reply(promise));
        gst_promise_unref(promise);
        d->bridge->post([d, id, stats] {
            // take() gives an empty function when the request is no longer stored, and then
            // nothing is called.
            if (auto done = d->statsRequests.take(id))
                done(stats);
        });
    }));
}

quint64 PeerConnection::playoutGaps() const {
    // Without a pipeline the count is 0, not the last one read.
    if (!d->pipeline || !d->playout)
        return 0;
    return packetsConcealed(GST_BIN(d->pipeline)) + d->playout->underflows();
}

} // namespace merovox::media
