/*
 * Gives each stream a fresh random UUID, so two captures of one device stay distinguishable.
 */
#include "mediastream.h"

#include <QtCore/QUuid>

namespace merovox::media {

MediaStream::MediaStream(Origin origin, QString audioDeviceId)
    : m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_origin(origin)
    , m_audioDeviceId(std::move(audioDeviceId)) {}

} // namespace merovox::media
