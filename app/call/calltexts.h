#pragma once

#include "callscreenstate.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace merovox {

// The call screen's time texts for QML.
class CallTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString duration(qint64 seconds) { return callDurationText(seconds); }
    Q_INVOKABLE static QString waitingTime(qint64 seconds) { return waitingTimeText(seconds); }
};

} // namespace merovox
