#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <memory>

namespace merovox::media {

// A stream of audio: a microphone capture (with the device it captures from) or a call's remote audio.
class MediaStream {
public:
    enum class Origin { Local, Remote };

    MediaStream(Origin origin, QString audioDeviceId);

    QString id() const { return m_id; }
    Origin origin() const { return m_origin; }
    // The capture device (empty: the system default); empty for remote streams.
    QString audioDeviceId() const { return m_audioDeviceId; }

private:
    QString m_id;
    Origin m_origin;
    QString m_audioDeviceId;
};

using MediaStreamPtr = std::shared_ptr<const MediaStream>;

} // namespace merovox::media

Q_DECLARE_METATYPE(merovox::media::MediaStreamPtr)
