// The gallery: every shared control in each of its states, for the tests and for screenshots.
//
//   merovox-gallery [--view controls|popups|splash] [--screenshot FILE] [--report FILE] [--quit]
//
// --screenshot grabs the window once the animations have run for a moment; --report writes, as JSON, every
// control of the view with its place in the window and any visible part of it drawn outside its bounds;
// --quit ends the program after that. Every action of a control is printed to stdout as "<control>: <what>".
#include "assets/fonts.h"
#include "layout_report.h"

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

    // Let the entry transitions finish and the pulsing circles move before the picture is taken.
    QTimer::singleShot(1200, window, [&] {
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
    });
    return QGuiApplication::exec();
}
