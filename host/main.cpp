/*
 * Runs the desktop program: it first offers its arguments to an instance that is already running
 * and ends if that one takes them. Otherwise it prepares the environment, creates the application,
 * connects termination signals to quitting, loads the interface and stays in the event loop until
 * the window is destroyed.
 */
#include "app.h"
#include "terminationsignals.h"
#include "waylandinput.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <merovox/version.h>

int main(int argc, char* argv[]) {
    QStringList launchArguments;
    // Read from argv directly, since QApplication::arguments() needs the application object, which
    // does not exist yet.
    for (int i = 1; i < argc; ++i)
        launchArguments.append(QString::fromLocal8Bit(argv[i]));
    if (merovox::handOverToRunningInstance(launchArguments))
        return 0;

    merovox::avoidSeatlessWaylandInputMethod(argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merovox"));
    QApplication::setOrganizationName(QStringLiteral("Merovox"));
    QApplication::setApplicationVersion(QString::fromLatin1(merovox::kVersion));
    // Names the desktop entry (merovox.desktop), by which Wayland compositors and docks know the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("merovox"));

    merovox::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &merovox::TerminationSignals::received, &application,
                     &merovox::quit);

    QQmlApplicationEngine engine;
    // A value here ends the program before the event loop; without one, a root object must exist
    // for first() below.
    if (const auto exitCode = merovox::start(engine, QApplication::arguments().mid(1)))
        return *exitCode;
    // The process lives as long as its window.
    QObject::connect(engine.rootObjects().first(), &QObject::destroyed, &application,
                     [] { QCoreApplication::exit(0); });
    return QApplication::exec();
}
