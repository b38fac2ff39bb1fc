/*
 * Defines the logging categories; the trace category's debug messages are off by default.
 */
#include "logging.h"

namespace merovox::sipua {

Q_LOGGING_CATEGORY(lcSipua, "merovox.sipua")
Q_LOGGING_CATEGORY(lcSipTrace, "merovox.sip.trace", QtInfoMsg)

} // namespace merovox::sipua
