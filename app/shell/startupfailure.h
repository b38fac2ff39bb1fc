#pragma once

#include <QString>

namespace merovox {

// Tells the user why the program cannot start: on the error stream and, when there is a screen to show it
// on, in a message box that waits for the user.
void reportStartupFailure(const QString& message);

} // namespace merovox
