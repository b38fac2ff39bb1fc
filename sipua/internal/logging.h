#pragma once

#include <QLoggingCategory>

namespace merovox::sipua {

// The user agent's own account of what it does: "merovox.sipua".
Q_DECLARE_LOGGING_CATEGORY(lcSipua)
// Every SIP message sent and received, credentials and media keys masked: "merovox.sip.trace", off unless
// enabled, as with QT_LOGGING_RULES="merovox.sip.trace=true".
Q_DECLARE_LOGGING_CATEGORY(lcSipTrace)

} // namespace merovox::sipua
