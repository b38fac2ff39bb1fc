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

// One instance per user: hands the launch arguments to the running instance and answers true (the process
// then ends with 0), or answers false when this process is the first. Runs before any application object
// exists, so that a later start ends without loading a window system.
MEROVOX_APP_EXPORT bool handOverToRunningInstance(const QStringList& launchArguments);

// Runs, after handOverToRunningInstance answered false, the application's start-up steps with the launch arguments (the command line after the program
// name) and loads the root into `engine`. Returns an exit code when the process must end now, or nothing
// when the event loop should run.
MEROVOX_APP_EXPORT std::optional<int> start(QQmlApplicationEngine& engine,
                                            const QStringList& launchArguments);

// Ends the program the orderly way (live calls ended, the registration removed, within a second); the event
// loop then exits with 0.
MEROVOX_APP_EXPORT void quit();

} // namespace merovox
