/*
 * Runs the QML tests of the history page: fonts go in once the application object exists, and an
 * engine gets its import path and the C++ fixture before it loads test files, which look the
 * fixture up by name.
 */
#include "assets/fonts.h"
#include "historyfixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Merovox_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_ContactsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_HistoryPlugin)

class Setup : public QObject {
    Q_OBJECT

    merovox::testing::HistoryFixture m_fixture;

public slots:
    void applicationAvailable() { merovox::assets::installFonts(); }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(history_page, Setup)

#include "tst_historypage.moc"
