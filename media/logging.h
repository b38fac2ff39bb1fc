#pragma once

#include <QLoggingCategory>

namespace merovox::media {

// The media engine: devices, the sound server, pipelines and calls' peer connections.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)

} // namespace merovox::media
