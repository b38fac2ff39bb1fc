/*
 * Runs the QML tests of the components module, installing the fonts once the application exists
 * and adding the resource import path to the engine.
 */
#include "assets/fonts.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

// A statically linked plugin has to be named here, or its types are not registered.
Q_IMPORT_QML_PLUGIN(Merovox_ComponentsPlugin)

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { merovox::assets::installFonts(); }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(components, Setup)

#include "tst_components.moc"
