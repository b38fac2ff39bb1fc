/*
 * Holds the process-wide pointer to the call devices and forwards their requests to the media
 * engine. Those requests go through engine(), which asks the supplied function for the engine and,
 * the first time, ties its change signal to this object's own.
 */
#include "calldevices.h"

#include <callmedia/enginestream.h>
#include <media/mediaengine.h>

namespace merovox {
namespace {

CallDevices* g_devices = nullptr;

} // namespace

CallDevices* CallDevices::instance() {
    return g_devices;
}

void CallDevices::install(CallDevices* devices) {
    g_devices = devices;
}

EngineCallDevices::EngineCallDevices(std::function<media::MediaEngine&()> engine, QObject* parent)
    : CallDevices(parent)
    , m_engine(std::move(engine)) {}

media::MediaEngine& EngineCallDevices::engine() {
    media::MediaEngine& engine = m_engine();
    // Connects once, since a second connection would repeat devicesChanged for each change.
    // Nothing is passed on before the first request.
    if (!m_following) {
        m_following = true;
        connect(&engine, &media::MediaEngine::devicesChanged, this, &CallDevices::devicesChanged);
    }
    return engine;
}

media::MediaDeviceList EngineCallDevices::devices() {
    return engine().devices();
}

sipua::MediaStreamPtr EngineCallDevices::capture(const QVariantMap& constraints) {
    return callmedia::EngineStream::wrap(engine().getUserMedia(constraints));
}

void EngineCallDevices::selectAudioInput(const QString& deviceId) {
    engine().selectAudioInput({{QStringLiteral("deviceId"), deviceId}});
}

bool EngineCallDevices::selectAudioOutput(const QString& deviceId) {
    return engine().selectAudioOutput(deviceId);
}

} // namespace merovox
