#include "app.h"

#include "assets/fonts.h"
#include "components/firstframe.h"
#include "core/config.h"
#include "core/localstore.h"
#include "core/preferences.h"
#include "phone/callcontroller.h"
#include "phone/callnotifications.h"
#include "phone/phoneservices.h"
#include "phone/sipaccount.h"
#include "shell/desktop.h"
#include "shell/desktopnotifier.h"
#include "shell/navigationstate.h"
#include "shell/phonelayer.h"
#include "shell/shutdown.h"
#include "shell/singleinstance.h"
#include "shell/startupfailure.h"
#include "shell/windowservice.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <memory>
#include <sipua/call.h>

namespace merovox {

namespace {

// The boxes open once the first frame is on screen, so that the splash screen never waits for the disk.
// A window that starts hidden shows no frame; the fallback timer opens them all the same.
void openBoxesAfterFirstFrame(QQuickWindow& window, LocalStore& store) {
    auto* fallback = new QTimer(&window);
    fallback->setSingleShot(true);
    const auto openBoxes = [fallback, &store] {
        fallback->deleteLater();
        store.open(LocalStore::defaultFolder());
    };
    afterNextFrame(window, fallback, openBoxes);
    QObject::connect(fallback, &QTimer::timeout, fallback, openBoxes);
    fallback->start(std::chrono::seconds(1));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&store] { store.close(); });
}

// Calls that arrive while the member looks elsewhere are announced through the desktop's notifications.
void notifyCalls(SipAccount& account) {
    CallNotificationHooks hooks;
    hooks.windowAttentive = [] {
        const QWindow* window = WindowService::instance().window();
        return window && window->isVisible() && window->isActive() &&
               window->visibility() != QWindow::Minimized;
    };
    hooks.doNotDisturb = [] { return Preferences::instance().getDND() == true; };
    hooks.showWindow = [] { WindowService::instance().show(); };
    hooks.answer = [](sipua::Call* call) {
        WindowService::instance().show();
        CallController::instance().requestAnswer(call);
    };
    hooks.showHistory = [] {
        WindowService::instance().show();
        NavigationState::instance().requestHistory();
    };
    new CallNotifications(account.helper(), *new DesktopNotifier(qApp), std::move(hooks), qApp);
}

// Made before the application object and held until start() listens on it.
std::unique_ptr<SingleInstance>& firstInstance() {
    static std::unique_ptr<SingleInstance> instance;
    return instance;
}

} // namespace

bool handOverToRunningInstance(const QStringList& launchArguments) {
    auto singleInstance = std::make_unique<SingleInstance>(SingleInstance::defaultServerPath());
    if (singleInstance->handOverToRunningInstance(launchArguments))
        return true;
    firstInstance() = std::move(singleInstance);
    return false;
}

std::optional<int> start(QQmlApplicationEngine& engine, const QStringList& launchArguments) {
    // Later starts wait on the single-instance lock until this one listens.
    SingleInstance* singleInstance = firstInstance().release();
    singleInstance->setParent(qApp);
    singleInstance->listen();

    Preferences& preferences = Preferences::instance();
    if (const auto error = preferences.open()) {
        reportStartupFailure(error->message());
        return 1;
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto config = Config::load(Config::defaultFileName(environment), environment);
    if (const QString* refusal = std::get_if<QString>(&config)) {
        reportStartupFailure(*refusal);
        return 1;
    }
    Config::setCurrent(std::get<Config>(config));

    preferences.clearCallHandOver();

    PhoneServices& phone = composePhoneLayer(preferences);

    // A small fixed-size window of 2D controls: Qt Quick's software renderer shows the first frame sooner
    // and needs a fraction of the memory of an OpenGL context (which, without a GPU, loads all of LLVM).
    // QT_QUICK_BACKEND still chooses another renderer.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // Before the screens, so that notifications see a call before call routing raises the window for it.
    notifyCalls(phone.account());
    assets::installFonts();
    // Qt 6.4 does not yet look for QML modules under the resource prefix they are compiled into.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("launchArguments"), launchArguments}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Merovox/Shell/MyApp.qml")));
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    openBoxesAfterFirstFrame(*window, LocalStore::instance());
    setUpDesktop(*window, *singleInstance);
    return std::nullopt;
}

void quit() {
    Shutdown::instance().begin();
}

} // namespace merovox
