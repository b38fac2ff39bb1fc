#pragma once

#include "mycall.h"

#include <QList>
#include <QString>

namespace merovox {

// The call history as the screens show it: day labels in the order of their newest entry, each with its
// entries newest first.
struct CallHistoryDay {
    QString label;
    QList<MyCall> calls;

    friend bool operator==(const CallHistoryDay&, const CallHistoryDay&) = default;
};

using CallHistoryGroups = QList<CallHistoryDay>;

} // namespace merovox
