#pragma once

#include "mediadevice.h"
#include "mediasettings.h"
#include "mediastream.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <functional>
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

    // Asked on the streaming thread, for every outgoing audio packet of every call, whether it leaves; set
    // before the first call. Test members make a lossy network path with it.
    using SendFilter = std::function<bool()>;
    void setSendFilter(SendFilter keep) { m_sendFilter = std::move(keep); }
    const SendFilter& sendFilter() const { return m_sendFilter; }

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
    SendFilter m_sendFilter;
};

} // namespace merovox::media
