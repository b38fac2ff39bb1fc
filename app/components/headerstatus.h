#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace merovox {

// What the connection strip at the top of a page shows.
namespace HeaderStatus {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    Logo, // the product logo and name only (the logo text)
    Online,
    Offline,
};
Q_ENUM_NS(Value)

} // namespace HeaderStatus

} // namespace merovox
