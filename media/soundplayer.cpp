#include "soundplayer.h"

#include "gstreamer.h"
#include "logging.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <atomic>

namespace merovox::media {

struct SoundPlayer::Private {
    explicit Private(SoundPlayer* owner)
        : q(owner)
        , bridge(std::make_shared<ThreadBridge>(owner)) {}

    SoundPlayer* q;
    std::shared_ptr<ThreadBridge> bridge;
    GstElement* playbin = nullptr;
    GstElement* sink = nullptr;
    QString output;
    // Which sound is current; a stop moves it on first, so that what the pipeline reports while it is
    // taken down (an error, now and then, when it is stopped just as it starts) is known as stale.
    std::atomic<quint64> generation = 0;
    // Resources are handed to GStreamer as files, extracted once.
    std::unique_ptr<QTemporaryDir> extracted;
    QHash<QString, QString> extractedFiles;

    QString localFile(const QString& path);
    void release();
    void onEndOfStream();
};

SoundPlayer::SoundPlayer(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this)) {
    ensureGStreamer();
}

SoundPlayer::~SoundPlayer() {
    d->bridge->detach();
    d->release();
}

void SoundPlayer::setAudioOutput(const QString& deviceId) {
    d->output = deviceId;
    if (d->sink)
        g_object_set(d->sink, "device", deviceId.isEmpty() ? nullptr : deviceId.toUtf8().constData(),
                     nullptr);
}

QString SoundPlayer::audioOutput() const {
    return d->output;
}

QString SoundPlayer::Private::localFile(const QString& path) {
    QString resource = path;
    if (resource.startsWith(QLatin1String("qrc:")))
        resource = resource.mid(3);
    if (!resource.startsWith(QLatin1Char(':')))
        return path;
    if (const auto known = extractedFiles.constFind(resource); known != extractedFiles.constEnd())
        return *known;
    if (!extracted)
        extracted = std::make_unique<QTemporaryDir>();
    const QString target = extracted->filePath(QString::number(extractedFiles.size()) + QLatin1Char('-') +
                                               QFileInfo(resource).fileName());
    if (!extracted->isValid() || !QFile::copy(resource, target))
        return {};
    extractedFiles.insert(resource, target);
    return target;
}

bool SoundPlayer::play(const QString& path, bool loop) {
    stop();
    const QString file = d->localFile(path);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        qCWarning(lcMedia) << "no sound at" << path;
        return false;
    }
    d->playbin = makeElement("playbin");
    d->sink = makeElement("pulsesink");
    if (!d->playbin || !d->sink) {
        d->release();
        return false;
    }
    gst_object_ref_sink(d->sink);
    g_object_set(d->sink, "provide-clock", FALSE, nullptr);
    setAudioOutput(d->output);
    // Audio only (no video or subtitle branches), with playbin's own volume: left to pulsesink's, playbin
    // reads the sink's volume from the sound server's thread while the sink may be closing, and pulsesink
    // can then lock a main loop that its close has just freed (libpulse aborts).
    constexpr guint AudioOnly = 0x2;
    constexpr guint SoftVolume = 0x10;
    g_object_set(d->playbin, "uri",
                 QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded().constData(),
                 "audio-sink", d->sink, "flags", AudioOnly | SoftVolume, nullptr);
    if (loop) {
        // Queue the same file again just before the end: the loop plays without a gap.
        g_signal_connect(d->playbin, "about-to-finish", G_CALLBACK(+[](GstElement* playbin, gpointer) {
                             gchar* uri = nullptr;
                             g_object_get(playbin, "current-uri", &uri, nullptr);
                             g_object_set(playbin, "uri", uri, nullptr);
                             g_free(uri);
                         }),
                         nullptr);
    }

    struct BusContext {
        std::shared_ptr<ThreadBridge> bridge;
        Private* d;
        quint64 generation;
    };
    GstBus* bus = gst_element_get_bus(d->playbin);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) {
            const auto* context = static_cast<BusContext*>(data);
            const auto type = GST_MESSAGE_TYPE(message);
            if ((type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) &&
                context->d->generation == context->generation) {
                if (type == GST_MESSAGE_ERROR) {
                    GError* error = nullptr;
                    gst_message_parse_error(message, &error, nullptr);
                    qCWarning(lcMedia) << "sound failed:" << (error ? error->message : "unknown error");
                    g_clear_error(&error);
                }
                context->bridge->post([d = context->d, generation = context->generation] {
                    if (d->generation != generation)
                        return;
                    d->onEndOfStream();
                });
            }
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        new BusContext{d->bridge, d.get(), ++d->generation},
        [](gpointer data) { delete static_cast<BusContext*>(data); });
    gst_object_unref(bus);
    gst_element_set_state(d->playbin, GST_STATE_PLAYING);
    return true;
}

void SoundPlayer::Private::onEndOfStream() {
    release();
    emit q->finished();
}

void SoundPlayer::stop() {
    d->release();
}

bool SoundPlayer::isPlaying() const {
    return d->playbin != nullptr;
}

void SoundPlayer::Private::release() {
    ++generation;
    if (playbin) {
        // All pulsesinks share one sound server main loop, freed when the last of them goes back to NULL.
        // Stopping a sound that has only just started, playbin takes its sink, not linked yet, back to NULL
        // while the decoder is still finding its way through the file and asks that sink for its caps,
        // which locks the freed loop (libpulse aborts). A second pulsesink kept in READY until the whole
        // pipeline has stopped keeps the loop alive.
        GstElement* loopKeeper = makeElement("pulsesink");
        if (loopKeeper) {
            gst_object_ref_sink(loopKeeper);
            gst_element_set_state(loopKeeper, GST_STATE_READY);
        }
        gst_element_set_state(playbin, GST_STATE_NULL);
        if (loopKeeper) {
            gst_element_set_state(loopKeeper, GST_STATE_NULL);
            gst_object_unref(loopKeeper);
        }
        GstBus* bus = gst_element_get_bus(playbin);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(playbin);
        playbin = nullptr;
    }
    if (sink) {
        gst_object_unref(sink);
        sink = nullptr;
    }
}

} // namespace merovox::media
