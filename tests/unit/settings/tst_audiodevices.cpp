// The audio devices as the settings see them: the default the home shell stores, the label each list shows
// as chosen, and what choosing a label stores.

#include "core/preferences.h"
#include "scratchpreferences.h"
#include "settings/audiodevices.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace merovox;
using media::MediaDevice;
using media::MediaDeviceList;

namespace {

// The fields are id, kind and label, in that order. The kind is what separates microphones from
// speakers in a mixed list.
MediaDevice microphone(const QString& id, const QString& label) {
    return {id, QString::fromLatin1(MediaDevice::AudioInput), label};
}

MediaDevice speaker(const QString& id, const QString& label) {
    return {id, QString::fromLatin1(MediaDevice::AudioOutput), label};
}

// Three microphones let a test tell the first, a middle and the last one apart.
const MediaDeviceList kThreeMicrophones = {microphone("a", "A"), microphone("b", "B"), microphone("c", "C"),
                                           speaker("s", "Speaker")};

} // namespace

class AudioDevicesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<AudioDevices> m_devices;

    // Reads a choice back from the preferences and not from AudioDevices, so the tests see what
    // was really stored. Input and output are separate maps; a key that is not one of the two
    // input keys is looked up in the output map.
    QVariant stored(QLatin1String key) const {
        const OrderedMap input = m_preferences->getAudioInput();
        const OrderedMap output = m_preferences->getAudioOutput();
        if (key == PreferenceKey::deviceIdAudioInput)
            return input.value(QString(key));
        // The input label sits in its map under another name than its key, so it needs a lookup of
        // its own.
        if (key == PreferenceKey::labelAudioInput)
            return input.value(QStringLiteral("typeAudioInput"));
        return output.value(QString(key));
    }

private slots:
    // Each test and each data row begins with reopened scratch preferences and an AudioDevices
    // that has been given no devices yet.
    void init() {
        m_preferences = std::make_unique<testing::ScratchPreferences>(QStringLiteral("merovox-test-audio"));
        QVERIFY(!m_preferences->open());
        m_devices = std::make_unique<AudioDevices>(*m_preferences);
    }

    // AudioDevices goes first because it was built on the preferences.
    void cleanup() {
        m_devices.reset();
        m_preferences.reset();
    }

    void noDevicesStoresEmptyChoicesThatStay() {
        // With no device to pick, the default is an empty id and an empty label for both kinds.
        // These are stored values, which differ from having nothing stored.
        m_devices->storeDefaults();
        QCOMPARE(stored(PreferenceKey::deviceIdAudioInput), QVariant(QString()));
        QCOMPARE(stored(PreferenceKey::labelAudioInput), QVariant(QString()));
        QCOMPARE(stored(PreferenceKey::deviceIdAudioOutput), QVariant(QString()));
        QCOMPARE(stored(PreferenceKey::labelAudioOutput), QVariant(QString()));

        // Devices found later leave the empty choice alone, until the user chooses.
        m_devices->setDevices(kThreeMicrophones);
        // The second call finds microphones but also finds the empty choice, and takes it as
        // already made.
        m_devices->storeDefaults();
        QCOMPARE(stored(PreferenceKey::deviceIdAudioInput), QVariant(QString()));
        // The empty stored label matches none of A, B and C, so the last label is shown. What is
        // shown can thus differ from what is stored: the id is still empty here.
        QCOMPARE(m_devices->shownInputLabel(), QStringLiteral("C"));
        m_devices->chooseInput(QStringLiteral("B"));
        QCOMPARE(stored(PreferenceKey::deviceIdAudioInput), QVariant(QStringLiteral("b")));
        QCOMPARE(m_devices->shownInputLabel(), QStringLiteral("B"));
    }

    void knownDevicesStoreTheFirstOfEachKind() {
        // A speaker leads the list, so the first microphone is at the second place. This shows
        // that the default is the first of its kind and not the first entry.
        m_devices->setDevices({speaker("s1", "First speaker"), microphone("m1", "First microphone"),
                               speaker("s2", "Second speaker"), microphone("m2", "Second microphone")});
        // Attached after setDevices, so that only signals from here on are counted.
        QSignalSpy changes(m_devices.get(), &AudioDevices::changed);
        m_devices->storeDefaults();
        // One signal covers the microphone and the speaker stored by the same call.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(stored(PreferenceKey::deviceIdAudioInput), QVariant(QStringLiteral("m1")));
        QCOMPARE(stored(PreferenceKey::labelAudioInput), QVariant(QStringLiteral("First microphone")));
        QCOMPARE(stored(PreferenceKey::deviceIdAudioOutput), QVariant(QStringLiteral("s1")));
        QCOMPARE(stored(PreferenceKey::labelAudioOutput), QVariant(QStringLiteral("First speaker")));
        // A stored choice is never replaced by the rule.
        m_devices->setDevices({microphone("m2", "Second microphone"), speaker("s2", "Second speaker")});
        m_devices->storeDefaults();
        // The stored m1 stays although it is no longer in the list.
        QCOMPARE(stored(PreferenceKey::deviceIdAudioInput), QVariant(QStringLiteral("m1")));
        // Setting the new list and calling storeDefaults again add one signal between them.
        QCOMPARE(changes.size(), 2);
    }

    // A stored label that is in the list is shown. One that is empty or gone falls back to the
    // last label, here C, while no stored label at all falls back to the first, here A. Without
    // devices the result is empty, whatever is stored.
    void shownLabel_data() {
        QTest::addColumn<QVariant>("storedLabel");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("shown");
        const QStringList three = {"A", "Headset", "C"};
        QTest::newRow("stored and present") << QVariant(QStringLiteral("Headset")) << three << "Headset";
        QTest::newRow("stored empty") << QVariant(QString()) << three << "C";
        QTest::newRow("stored and gone") << QVariant(QStringLiteral("USB")) << three << "C";
        // A null QVariant means nothing was stored, which is a different case from the stored
        // empty string two rows up.
        QTest::newRow("never stored") << QVariant() << three << "A";
        QTest::newRow("no devices") << QVariant(QStringLiteral("Headset")) << QStringList() << "";
    }

    void shownLabel() {
        QFETCH(QVariant, storedLabel);
        QFETCH(QStringList, labels);
        QFETCH(QString, shown);
        QCOMPARE(AudioDevices::shownLabel(storedLabel, labels), shown);
    }

    void choosingStoresTheDeviceWithTheLabel() {
        m_devices->setDevices(
            {speaker("s1", "Twin"), speaker("s2", "Twin"), microphone("m1", "Mic"), speaker("s3", "Other")});
        m_devices->chooseOutput(QStringLiteral("Twin"));
        // Two speakers share the label, and a choice is made by label alone. The later one, s2, is
        // taken.
        QCOMPARE(stored(PreferenceKey::deviceIdAudioOutput), QVariant(QStringLiteral("s2")));
        QCOMPARE(stored(PreferenceKey::labelAudioOutput), QVariant(QStringLiteral("Twin")));
        // A speaker label is not a microphone, and a label no device carries stores nothing.
        m_devices->chooseInput(QStringLiteral("Other"));
        m_devices->chooseInput(QStringLiteral("Unplugged"));
        // Neither call may have stored an id. Nothing was stored before them either, as this test
        // does not call storeDefaults.
        QVERIFY(stored(PreferenceKey::deviceIdAudioInput).isNull());
        QCOMPARE(m_devices->inputLabels(), QStringList{QStringLiteral("Mic")});
        // Equal labels are both kept, in device order. The outer parentheses stop the macro from
        // splitting the list at its commas.
        QCOMPARE(m_devices->outputLabels(), (QStringList{"Twin", "Twin", "Other"}));
    }
};

QTEST_GUILESS_MAIN(AudioDevicesTest)

#include "tst_audiodevices.moc"
