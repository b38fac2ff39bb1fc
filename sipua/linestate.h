#pragma once

#include <QMetaType>

namespace merovox::sipua {

// What a colleague's line is doing, as the dialog and registration event packages tell it.
enum class LineState {
    Unknown, // nothing heard yet, or the subscriptions are gone
    Offline, // no device registered
    Idle,
    Ringing, // a call offered to the line, not answered yet
    OnCall,  // a call in progress, or one the line is placing
};

} // namespace merovox::sipua

Q_DECLARE_METATYPE(merovox::sipua::LineState)
