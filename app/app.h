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
MEROVOX_APP_EXPORT std::optional<int> start(QQmlApplicationEngine& engine, const QStringList& launchArguments);

} // namespace merovox
