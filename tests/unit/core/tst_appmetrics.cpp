/*
 * Loads a small QML window from a string and checks that App.heightPadding is one hundredth of the
 * window height, both in the window and in an item inside it, and that it follows a later resize.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(Merovox_CorePlugin)

class AppMetricsTest : public QObject {
    Q_OBJECT

private slots:
    void heightPaddingFollowsTheWindow() {
        // The engine is declared before root, so it is destroyed after the objects it created.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Merovox.Core\n"
                          "Window {\n"
                          "    width: 400; height: 662\n"
                          "    property real windowPadding: App.heightPadding\n"
                          "    property alias item: probe\n"
                          "    Item { id: probe; property real padding: App.heightPadding;"
                          " property real statusBar: App.statusBarHeight }\n"
                          "}",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QObject* item = root->property("item").value<QObject*>();

        QCOMPARE(item->property("padding").toReal(), 6.62);
        QCOMPARE(root->property("windowPadding").toReal(), 6.62);
        QCOMPARE(item->property("statusBar").toReal(), 0.0);

        // 662 gives 6.62 and 500 gives 5.0; nothing here re-evaluates the bindings by hand, so the
        // change must arrive through a notification.
        window->setHeight(500);
        QCOMPARE(item->property("padding").toReal(), 5.0);
        QCOMPARE(root->property("windowPadding").toReal(), 5.0);
    }
};

QTEST_MAIN(AppMetricsTest)
#include "tst_appmetrics.moc"
