// The gallery: every shared control in each of its states, for the tests and for screenshots.
//
//   merovox-gallery [--view controls|popups|splash] [--screenshot FILE] [--report FILE] [--quit]
//
// --screenshot grabs the window once the animations have run for a moment and the popups have opened;
// --report writes, as JSON, every control and open popup of the view with its place in the window and any
// visible part of it drawn outside its bounds (layoutreport.h);
// --quit ends the program after that. Every action of a control is printed to stdout as "<control>: <what>".
#include "assets/fonts.h"
#include "layoutreport.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Merovox_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_AccountPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("merovox-gallery"));
    merovox::assets::installFonts();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption viewOption(QStringLiteral("view"), QStringLiteral("controls, popups or splash"),
                                        QStringLiteral("name"), QStringLiteral("controls"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"), QStringLiteral("PNG to write"),
                                              QStringLiteral("file"));
    const QCommandLineOption reportOption(QStringLiteral("report"), QStringLiteral("JSON layout report"),
                                          QStringLiteral("file"));
    const QCommandLineOption quitOption(QStringLiteral("quit"), QStringLiteral("end after the screenshot"));
    parser.addOptions({viewOption, screenshotOption, reportOption, quitOption});
    parser.process(application);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("view"), parser.value(viewOption)}});
    engine.load(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());

    const auto capture = [&] {
        int status = 0;
        if (parser.isSet(screenshotOption) && !window->grabWindow().save(parser.value(screenshotOption)))
            status = 2;
        if (parser.isSet(reportOption)) {
            QFile file(parser.value(reportOption));
            if (!file.open(QIODevice::WriteOnly) || file.write(layoutReport(*window)) < 0)
                status = 2;
        }
        std::puts("gallery: ready");
        if (parser.isSet(quitOption) || status != 0)
            QCoreApplication::exit(status);
    };
    // The picture is taken once the pulsing circles have moved for a moment and every popup has finished its
    // entry transition. Both are counted from the first frame on screen, and the transitions are waited for
    // rather than timed: animations advance with the frames drawn, which on a busy machine lag the clock.
    QTimer settling;
    settling.setInterval(50);
    QObject::connect(&settling, &QTimer::timeout, window, [&] {
        if (popupsSettled(*window)) {
            settling.stop();
            capture();
        }
    });
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] { QTimer::singleShot(1200, &settling, qOverload<>(&QTimer::start)); }, Qt::SingleShotConnection);
    return QGuiApplication::exec();
}
