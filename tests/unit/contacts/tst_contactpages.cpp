/*
 * Runs the QML contact page tests with Setup as the hook into Qt Quick Test: fonts and the
 * fixture's account are installed once the application exists, each new engine gets the fixture as
 * a context property, and the backend is cleared before m_fixture is destroyed.
 */
#include "assets/fonts.h"
#include "pagesfixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Merovox_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_ContactsPlugin)

class Setup : public QObject {
    Q_OBJECT

    merovox::testing::ContactPagesFixture m_fixture;

public slots:
    void applicationAvailable() {
        merovox::assets::installFonts();
        merovox::ContactsBackend::install(m_fixture.account());
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }
    void cleanupTestCase() { merovox::ContactsBackend::install(nullptr); }
};

QUICK_TEST_MAIN_WITH_SETUP(contact_pages, Setup)

#include "tst_contactpages.moc"
