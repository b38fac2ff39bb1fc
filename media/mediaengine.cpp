/*
 * Keeps one selected microphone and one selected speaker for the whole program and announces
 * changes by signals, while a device monitor supplies the device list. Ids from callers are
 * checked against the monitor before they are stored; the empty id stands for the default device.
 * Construction starts the preparation for calls, and creating a peer connection or destroying the
 * engine waits for it to end.
 */
#include "mediaengine.h"

#include "captureconstraints.h"
#include "devicemonitor.h"
#include "gstreamer.h"
#include "peerconnection.h"

namespace merovox::media {

MediaEngine::MediaEngine(MediaSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings)) {
    qRegisterMetaType<MediaStreamPtr>();
    qRegisterMetaType<telephony::CallStats>();
    ensureGStreamer();
    prepareForCalls();
    m_monitor = new DeviceMonitor(this);
    connect(m_monitor, &DeviceMonitor::devicesChanged, this, &MediaEngine::devicesChanged);
}

MediaEngine::~MediaEngine() {
    // The preparation's thread must not outlive the libraries it uses: a process that ends right after
    // making an engine would tear OpenSSL down under a certificate being made.
    waitUntilPreparedForCalls();
}

MediaDeviceList MediaEngine::devices() const {
    MediaDeviceList ordered;
    for (const char* kind : {MediaDevice::AudioInput, MediaDevice::AudioOutput}) {
        for (const MediaDevice& device : m_monitor->devices()) {
            if (device.kind == QLatin1String(kind))
                ordered.append(device);
        }
    }
    return ordered;
}

// Maps an id the monitor does not list as an input to the empty id, so a microphone that is gone
// falls back to the default.
QString MediaEngine::knownInput(const QString& deviceId) const {
    return m_monitor->contains(deviceId, QString::fromLatin1(MediaDevice::AudioInput)) ? deviceId : QString();
}

MediaStreamPtr MediaEngine::getUserMedia(const QVariantMap& constraints) {
    const auto request = parseCaptureConstraints(constraints);
    if (!request)
        return nullptr;
    const QString device = knownInput(request->deviceId);
    setAudioInput(device);
    return std::make_shared<MediaStream>(MediaStream::Origin::Local, device);
}

void MediaEngine::selectAudioInput(const QVariantMap& options) {
    setAudioInput(knownInput(options.value(QStringLiteral("deviceId")).toString()));
}

void MediaEngine::setAudioInput(const QString& deviceId) {
    // Capturing the same microphone again emits nothing, so running calls are not told to switch.
    if (deviceId == m_audioInput)
        return;
    m_audioInput = deviceId;
    emit audioInputChanged(deviceId);
}

bool MediaEngine::selectAudioOutput(const QString& deviceId) {
    if (!deviceId.isEmpty() && !m_monitor->contains(deviceId, QString::fromLatin1(MediaDevice::AudioOutput)))
        return false;
    if (deviceId != m_audioOutput) {
        // Stored before the signal, so that a slot reading audioOutput() sees the new id.
        m_audioOutput = deviceId;
        emit audioOutputChanged(deviceId);
    }
    return true;
}

std::unique_ptr<PeerConnection> MediaEngine::createPeerConnection(QObject* parent) {
    waitUntilPreparedForCalls();
    return std::unique_ptr<PeerConnection>(new PeerConnection(*this, parent));
}

} // namespace merovox::media
