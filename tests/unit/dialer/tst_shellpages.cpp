// The dialer, call-options and audio pages and the dial button in Qt Quick, over the process's preferences
// and boxes in a scratch folder; the devices are set by the tests in the media engine's place.

#include "assets/fonts.h"
#include "core/contact.h"
#include "core/localstore.h"
#include "core/preferences.h"
#include "phone/ringtoneplayer.h"
#include "settings/audiodevices.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(Merovox_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_DialerPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_ShellPlugin)

using namespace merovox;

// What the QML tests see as `fixture`.
class PagesFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(merovox::RingtonePlayer* player READ player CONSTANT)

public:
    RingtonePlayer* player() {
        if (!m_player)
            m_player = std::make_unique<RingtonePlayer>(Preferences::instance());
        return m_player.get();
    }

    // Each device is [kind, id, label].
    Q_INVOKABLE void setDevices(const QVariantList& devices) {
        media::MediaDeviceList list;
        for (const QVariant& device : devices) {
            const QStringList parts = device.toStringList();
            list.append({parts.value(1), parts.value(0), parts.value(2)});
        }
        AudioDevices::instance().setDevices(list);
    }

    Q_INVOKABLE QVariant preference(const QString& key) const {
        QSettings settings(Preferences::defaultFileName(), QSettings::IniFormat);
        return settings.value(key);
    }

    Q_INVOKABLE void forget(const QString& key) {
        QSettings settings(Preferences::defaultFileName(), QSettings::IniFormat);
        settings.remove(key);
        settings.sync();
        Preferences::instance().open();
    }

private:
    std::unique_ptr<RingtonePlayer> m_player;
};

class Setup : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    PagesFixture m_fixture;
    LocalStore m_store{[] { return Preferences::instance().signedInMember(); }};

public slots:
    void applicationAvailable() {
        assets::installFonts();
        qputenv("XDG_CONFIG_HOME", m_folder.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toUtf8());
        Preferences::instance().open();
        LocalStore::install(&m_store);
        m_store.open(m_folder.filePath(QStringLiteral("boxes")));
        Contact sam;
        sam.first_name = QStringLiteral("Sam");
        sam.last_name = QStringLiteral("Rivera");
        sam.phone_number = QStringLiteral("123");
        m_store.addContacts({sam});
    }
    // The boxes close before the database driver goes away with the application.
    void cleanupTestCase() { m_store.close(); }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(pages, Setup)

#include "tst_shellpages.moc"
