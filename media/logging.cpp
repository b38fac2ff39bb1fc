/*
 * Defines the category behind lcMedia, which logging filter rules address as merovox.media.
 */
#include "logging.h"

namespace merovox::media {

Q_LOGGING_CATEGORY(lcMedia, "merovox.media")

} // namespace merovox::media
