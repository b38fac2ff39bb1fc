// The start benchmark's yardstick: a bare Qt Quick window of the program's size on the same software
// renderer, with nothing of the program in it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char* argv[]) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 400; height: 662; visible: true; color: \"white\" }");
    return application.exec();
}
