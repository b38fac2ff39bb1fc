#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace merovox::media {

// One audio device as the engine lists it: `kind` is "audioinput" or "audiooutput"; `deviceId` is stable
// across runs and hot-plug and is what capture and output selection take.
struct MediaDevice {
    Q_GADGET
    Q_PROPERTY(QString deviceId MEMBER deviceId)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString label MEMBER label)

public:
    static constexpr auto AudioInput = "audioinput";
    static constexpr auto AudioOutput = "audiooutput";

    QString deviceId;
    QString kind;
    QString label;

    bool operator==(const MediaDevice&) const = default;
};

using MediaDeviceList = QList<MediaDevice>;

// The devices of one kind (MediaDevice::AudioInput or AudioOutput), in the list's order.
inline MediaDeviceList devicesOfKind(const MediaDeviceList& devices, const char* kind) {
    MediaDeviceList result;
    for (const MediaDevice& device : devices)
        if (device.kind == QLatin1String(kind))
            result.append(device);
    return result;
}

} // namespace merovox::media

Q_DECLARE_METATYPE(merovox::media::MediaDevice)
