#pragma once

#include "mediadevice.h"
#include "mediasettings.h"
#include "mediastream.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <algorithm>
#include <atomic>
#include <memory>
#include <telephony/qtclock.h>

namespace merovox::media {

class DeviceMonitor;
class PeerConnection;

// The audio engine of the program: the device list and its changes, microphone capture, the one selected
// microphone and speaker that every running call follows, and the calls' peer connections.
class MediaEngine : public QObject {
    Q_OBJECT

public:
    explicit MediaEngine(MediaSettings settings = {}, QObject* parent = nullptr);
    ~MediaEngine() override;

    const MediaSettings& settings() const { return m_settings; }
    // The clock of the calls' timers.
    telephony::Clock& clock() { return m_clock; }

    // Inputs first, then outputs; within a kind in the order the devices appeared.
    MediaDeviceList devices() const;

    // Captures the microphone the constraints name (see CaptureRequest); an empty or unknown id captures
    // the default one. The captured device becomes the selected input. Null when audio is not asked for.
    MediaStreamPtr getUserMedia(const QVariantMap& constraints);

    // {"deviceId": id}: the microphone of every running and later call; empty or unknown means the default.
    void selectAudioInput(const QVariantMap& options);
    // The speaker of every running and later call; false (and nothing changes) for an unknown id.
    bool selectAudioOutput(const QString& deviceId);
    QString audioInput() const { return m_audioInput; }
    QString audioOutput() const { return m_audioOutput; }

    std::unique_ptr<PeerConnection> createPeerConnection(QObject* parent = nullptr);

    // Drops this share in percent (0-100) of every call's outgoing audio packets at random, as a lossy
    // network path would; for test members.
    void setSendLossPercent(int percent) { m_sendLossPercent = std::clamp(percent, 0, 100); }
    const std::atomic<int>& sendLossPercent() const { return m_sendLossPercent; }

signals:
    void devicesChanged();
    void audioInputChanged(const QString& deviceId);
    void audioOutputChanged(const QString& deviceId);

private:
    QString knownInput(const QString& deviceId) const;
    void setAudioInput(const QString& deviceId);

    MediaSettings m_settings;
    telephony::QtClock m_clock;
    DeviceMonitor* m_monitor;
    QString m_audioInput;
    QString m_audioOutput;
    std::atomic<int> m_sendLossPercent = 0;
};

} // namespace merovox::media
