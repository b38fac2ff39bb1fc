#include "desktop.h"

#include "diallinks.h"
#include "shutdown.h"
#include "singleinstance.h"
#include "systemtray.h"
#include "windowservice.h"

#include <QApplication>
#include <QEvent>
#include <QQuickWindow>

namespace merovox {

namespace {

// Closing the window through the system (the window manager's close button, Alt+F4) ends the program.
class SystemClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            Shutdown::instance().begin();
        return false;
    }
};

} // namespace

void setUpDesktop(QQuickWindow& window, SingleInstance& singleInstance) {
    // The window's own close button only hides it; the program ends through the tray, the system's close
    // or a signal, each through the shutdown sequence.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Shutdown& shutdown = Shutdown::instance();
    QObject::connect(&shutdown, &Shutdown::finished, qApp, [] { QCoreApplication::exit(0); });
    window.installEventFilter(new SystemClose(&window));

    WindowService& service = WindowService::instance();
    service.setWindow(&window);
    new SystemTray(service, shutdown, &window);

    QObject::connect(&singleInstance, &SingleInstance::argumentsReceived, &window,
                     [&service](const QStringList& arguments) {
                         DialLinks::instance().receiveSecondStart(arguments);
                         service.show();
                     });
}

} // namespace merovox
