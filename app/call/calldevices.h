#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <media/mediadevice.h>
#include <sipua/media.h>

namespace merovox {

namespace media {
class MediaEngine;
}

// What the call screen asks of the media engine: the device list and its changes, a microphone capture
// (which becomes the input of every running call), and the input and output every call plays through.
class CallDevices : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The program's devices; install() names them before the first call screen opens.
    static CallDevices* instance();
    static void install(CallDevices* devices);

    virtual media::MediaDeviceList devices() = 0;
    // Null when nothing could be captured.
    virtual sipua::MediaStreamPtr capture(const QVariantMap& constraints) = 0;
    virtual void selectAudioInput(const QString& deviceId) = 0;
    virtual bool selectAudioOutput(const QString& deviceId) = 0;

signals:
    void devicesChanged();
};

// The devices of the program's media engine, which is made when first asked for.
class EngineCallDevices final : public CallDevices {
    Q_OBJECT

public:
    explicit EngineCallDevices(std::function<media::MediaEngine&()> engine, QObject* parent = nullptr);

    media::MediaDeviceList devices() override;
    sipua::MediaStreamPtr capture(const QVariantMap& constraints) override;
    void selectAudioInput(const QString& deviceId) override;
    bool selectAudioOutput(const QString& deviceId) override;

private:
    media::MediaEngine& engine();

    std::function<media::MediaEngine&()> m_engine;
    bool m_following = false;
};

} // namespace merovox
