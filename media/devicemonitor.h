#pragma once

#include "mediadevice.h"

#include <QtCore/QObject>
#include <memory>

namespace merovox::media {

class ThreadBridge;

// Follows the sound server's audio devices (PulseAudio's, or one that speaks its protocol). The list keeps
// the order in which devices were first seen (the initial ones with the system default first), so an id keeps
// its place while devices come and go. Monitors of output devices are not offered as microphones.
class DeviceMonitor : public QObject {
    Q_OBJECT

public:
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;

    MediaDeviceList devices() const { return m_devices; }
    bool contains(const QString& deviceId, const QString& kind) const;

signals:
    void devicesChanged();

private:
    void add(const MediaDevice& device);
    void remove(const MediaDevice& device);
    void replace(const MediaDeviceList& devices);

    struct Pulse;
    std::shared_ptr<ThreadBridge> m_bridge;
    std::unique_ptr<Pulse> m_pulse;
    MediaDeviceList m_devices;
};

} // namespace merovox::media
