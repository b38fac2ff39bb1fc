#pragma once

#include <QtCore/qglobal.h>
#include <QtCore/qstringlist.h>
#include <optional>

class QQmlApplicationEngine;

#if defined(MEROVOX_APP_LIBRARY)
#define MEROVOX_APP_EXPORT Q_DECL_EXPORT
#else
#define MEROVOX_APP_EXPORT Q_DECL_IMPORT
#endif

namespace merovox {

// Runs the application's start-up steps with the launch arguments (the command line after the program
// name) and loads the root into `engine`. Returns an exit code when the process must end now, or nothing
// when the event loop should run.
MEROVOX_APP_EXPORT std::optional<int> start(QQmlApplicationEngine& engine,
                                            const QStringList& launchArguments);

// Ends the program the orderly way (live calls ended, the registration removed, within a second); the event
// loop then exits with 0.
MEROVOX_APP_EXPORT void quit();

} // namespace merovox
