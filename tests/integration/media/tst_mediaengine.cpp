// The engine's device list and capture against the test session's PulseAudio.

#include "loopbackcall.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <media/mediaengine.h>

using namespace merovox::media;
using namespace merovox::media::testing;

namespace {

// Takes a fresh list from the engine on each call, so a retrying check can poll it. The id and the
// kind must both match: an output's id does not count as a microphone.
bool listed(const MediaEngine& engine, const QString& id, const char* kind) {
    const auto devices = engine.devices();
    return std::any_of(devices.cbegin(), devices.cend(), [&](const MediaDevice& device) {
        return device.deviceId == id && device.kind == QLatin1String(kind);
    });
}

// The place of each device of `known` that is still listed, in the engine's order; other tests of the same
// sound server may add and remove their own devices meanwhile, so only these places are compared.
QList<qsizetype> placesOf(const QList<MediaDevice>& known, const QList<MediaDevice>& now) {
    // With A, B, C known and B, X, C listed now, the places are 0 and 2. They ascend exactly when
    // the devices that remain have kept their order; one that has gone adds no place.
    QList<qsizetype> places;
    for (const MediaDevice& device : known)
        if (const qsizetype at = now.indexOf(device); at >= 0)
            places.append(at);
    return places;
}

// Looks at the id alone, whatever the kind, and gives -1 when nothing matches. That is below every
// real place, so a missing device fails a "comes after" comparison.
qsizetype placeOf(const QList<MediaDevice>& devices, const QString& id) {
    for (qsizetype at = 0; at < devices.size(); ++at)
        if (devices[at].deviceId == id)
            return at;
    return -1;
}

} // namespace

// Each test makes its own engine, so no selection carries over from one to the next; what they
// share is the session's sound server.
class MediaEngineTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheSessionDevicesWithoutMonitors();
    void hotPluggedDeviceComesAndGoes();
    void captureResolvesTheDevice_data();
    void captureResolvesTheDevice();
    void captureWithoutAudioFails();
    void outputSelectionRejectsUnknownDevices();
};

void MediaEngineTest::listsTheSessionDevicesWithoutMonitors() {
    MediaEngine engine;
    const auto devices = engine.devices();
    QVERIFY(listed(engine, QStringLiteral("merovox_mic"), MediaDevice::AudioInput));
    QVERIFY(listed(engine, QStringLiteral("merovox_speaker"), MediaDevice::AudioOutput));
    // PulseAudio gives every sink a monitor source that records what the sink plays; it must not
    // be offered as a microphone.
    QVERIFY(!listed(engine, QStringLiteral("merovox_speaker.monitor"), MediaDevice::AudioInput));
    const auto firstOutput = std::find_if(devices.cbegin(), devices.cend(), [](const MediaDevice& device) {
        return device.kind == QLatin1String(MediaDevice::AudioOutput);
    });
    // From the first output on there may be nothing but outputs, so all inputs come before them.
    QVERIFY(std::all_of(firstOutput, devices.cend(), [](const MediaDevice& device) {
        return device.kind == QLatin1String(MediaDevice::AudioOutput);
    }));
    // Each kind starts with the session's default device.
    QCOMPARE(devices.first().deviceId, QStringLiteral("merovox_mic"));
    QCOMPARE(firstOutput->deviceId, QStringLiteral("merovox_speaker"));
    QCOMPARE(devices.first().label, QStringLiteral("Test-Microphone"));
}

void MediaEngineTest::hotPluggedDeviceComesAndGoes() {
    MediaEngine engine;
    const auto before = engine.devices();
    QSignalSpy changed(&engine, &MediaEngine::devicesChanged);
    // Kept outside the block because the id is still needed once the headset is gone.
    QString plugged;
    {
        NullSink headset(QStringLiteral("merovox_plugged"), QStringLiteral("Plugged-Headset"));
        plugged = headset.name();
        // The retry runs the event loop between attempts, which lets the engine hear of the new
        // device.
        QTRY_VERIFY_WITH_TIMEOUT(listed(engine, headset.name(), MediaDevice::AudioOutput), 3000);
        // No exact count, since devices of other tests can cause signals too.
        QVERIFY(changed.size() >= 1);
        // Devices already known keep their order, and the new one comes after them.
        const auto now = engine.devices();
        const auto places = placesOf(before, now);
        QVERIFY(std::is_sorted(places.cbegin(), places.cend()));
        // The empty check comes first because last() must not be called on an empty list.
        QVERIFY(places.isEmpty() || placeOf(now, plugged) > places.last());
    }
    // Forgets the signals of the arrival, so that the count below needs a new one.
    changed.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!listed(engine, plugged, MediaDevice::AudioOutput), 3000);
    QVERIFY(changed.size() >= 1);
    const auto places = placesOf(before, engine.devices());
    QVERIFY(std::is_sorted(places.cbegin(), places.cend()));
    QVERIFY(listed(engine, QStringLiteral("merovox_speaker"), MediaDevice::AudioOutput));
}

void MediaEngineTest::captureResolvesTheDevice_data() {
    QTest::addColumn<QVariantMap>("constraints");
    // The device id expected afterwards; empty where the capture is bound to no particular device.
    QTest::addColumn<QString>("device");

    const auto exact = [](const QString& id) {
        return QVariantMap{{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", id}}}}}};
    };
    QTest::newRow("audio true") << QVariantMap{{"audio", true}} << QString();
    QTest::newRow("optional source")
        << QVariantMap{{"audio", QVariantMap{{"optional",
                                              QVariantList{QVariantMap{{"sourceId", "merovox_mic_high"}}}}}},
                       {"video", false}}
        << QStringLiteral("merovox_mic_high");
    QTest::newRow("exact device") << exact(QStringLiteral("merovox_mic")) << QStringLiteral("merovox_mic");
    QTest::newRow("unknown exact falls back") << exact(QStringLiteral("unplugged-usb-mic")) << QString();
    QTest::newRow("empty id falls back") << exact(QString()) << QString();
    // The id exists, but as an output, so it is treated like an unknown one.
    QTest::newRow("an output is no microphone") << exact(QStringLiteral("merovox_speaker")) << QString();
}

void MediaEngineTest::captureResolvesTheDevice() {
    QFETCH(QVariantMap, constraints);
    QFETCH(QString, device);
    MediaEngine engine;
    // An earlier choice that the capture has to replace: in the rows expecting an empty id, it
    // would show up below if it stayed.
    engine.selectAudioInput({{"deviceId", "merovox_mic_high"}});
    const auto stream = engine.getUserMedia(constraints);
    QVERIFY(stream);
    QCOMPARE(stream->origin(), MediaStream::Origin::Local);
    QCOMPARE(stream->audioDeviceId(), device);
    // The most recent capture decides what running calls record.
    QCOMPARE(engine.audioInput(), device);
}

void MediaEngineTest::captureWithoutAudioFails() {
    MediaEngine engine;
    QVERIFY(!engine.getUserMedia({{"audio", false}}));
    // Constraints that leave audio out fail just as those that refuse it.
    QVERIFY(!engine.getUserMedia({{"video", true}}));
}

void MediaEngineTest::outputSelectionRejectsUnknownDevices() {
    MediaEngine engine;
    QSignalSpy changed(&engine, &MediaEngine::audioOutputChanged);
    QVERIFY(engine.selectAudioOutput(QStringLiteral("merovox_headset")));
    QVERIFY(!engine.selectAudioOutput(QStringLiteral("gone")));
    // A listed device is refused as well when it is an input.
    QVERIFY(!engine.selectAudioOutput(QStringLiteral("merovox_mic")));
    QCOMPARE(engine.audioOutput(), QStringLiteral("merovox_headset"));
    // An empty id is accepted, unlike an unknown one, and takes the choice of the headset back.
    QVERIFY(engine.selectAudioOutput(QString()));
    // One signal for the headset and one for the empty id; the two refused calls add none.
    QCOMPARE(changed.size(), 2);
}

QTEST_GUILESS_MAIN(MediaEngineTest)
#include "tst_mediaengine.moc"
