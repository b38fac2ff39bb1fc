/*
 * Keeps a copy of the media engine's device list and matches the stored microphone and speaker
 * against it. enumerate() fills the copy and each later devicesChanged replaces it, while
 * setDevices() can also fill it directly. Labels, defaults and choices all work from that copy.
 * The one changed() signal covers both the list and the stored choice, so labels and shown labels
 * are read again together.
 */
#include "audiodevices.h"

#include "core/preferences.h"

#include <QJSEngine>
#include <media/mediaengine.h>

namespace merovox {

AudioDevices::AudioDevices(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences) {}

AudioDevices& AudioDevices::instance() {
    static AudioDevices devices(Preferences::instance());
    return devices;
}

AudioDevices* AudioDevices::create(QQmlEngine*, QJSEngine*) {
    AudioDevices* devices = &instance();
    QJSEngine::setObjectOwnership(devices, QJSEngine::CppOwnership);
    return devices;
}

void AudioDevices::enumerate() {
    // A set m_engine means the connection below exists; going on would connect a second time.
    // Without a source nothing is marked as done, so a call after setEngineSource() still works.
    if (m_engine || !m_source)
        return;
    m_engine = &m_source();
    connect(m_engine, &media::MediaEngine::devicesChanged, this, [this] { setDevices(m_engine->devices()); });
    setDevices(m_engine->devices());
}

void AudioDevices::setDevices(const media::MediaDeviceList& devices) {
    m_devices = devices;
    emit changed();
}

QStringList AudioDevices::labels(const char* kind) const {
    QStringList result;
    for (const media::MediaDevice& device : media::devicesOfKind(m_devices, kind))
        result.append(device.label);
    return result;
}

void AudioDevices::storeDefaults() {
    const auto storeFirst = [this](const OrderedMap& stored, QLatin1String idKey, const char* kind,
                                   auto store) {
        if (!stored.value(QString(idKey)).isNull())
            return false;
        const media::MediaDeviceList ofKind = media::devicesOfKind(m_devices, kind);
        if (ofKind.isEmpty())
            (m_preferences.*store)(QString(), QString());
        else
            (m_preferences.*store)(ofKind.first().deviceId, ofKind.first().label);
        return true;
    };
    // Both calls run before the test below: joined directly with ||, a microphone stored just now
    // would keep the speaker from being handled.
    const bool input = storeFirst(m_preferences.getAudioInput(), PreferenceKey::deviceIdAudioInput,
                                  media::MediaDevice::AudioInput, &Preferences::addAudioInput);
    const bool output = storeFirst(m_preferences.getAudioOutput(), PreferenceKey::deviceIdAudioOutput,
                                   media::MediaDevice::AudioOutput, &Preferences::addAudioOutput);
    if (input || output)
        emit changed();
}

QString AudioDevices::shownLabel(const QVariant& storedLabel, const QStringList& labels) {
    if (labels.isEmpty())
        return {};
    // With the labels A, B and C, nothing stored shows A, a stored B shows B, and a stored X that
    // is no longer listed shows C.
    const QString selected = storedLabel.isNull() ? labels.first() : storedLabel.toString();
    return labels.contains(selected) ? selected : labels.last();
}

QString AudioDevices::shownInputLabel() const {
    // The stored microphone's label comes back under "typeAudioInput".
    return shownLabel(m_preferences.getAudioInput().value(QStringLiteral("typeAudioInput")), inputLabels());
}

QString AudioDevices::shownOutputLabel() const {
    return shownLabel(m_preferences.getAudioOutput().value(QString(PreferenceKey::labelAudioOutput)),
                      outputLabels());
}

// The result points into m_devices, so it holds only until the list is next replaced; callers use
// it at once.
const media::MediaDevice* AudioDevices::lastWithLabel(const char* kind, const QString& label) const {
    const media::MediaDevice* found = nullptr;
    for (const media::MediaDevice& device : m_devices) {
        if (device.kind == QLatin1String(kind) && device.label == label)
            found = &device;
    }
    return found;
}

void AudioDevices::chooseInput(const QString& label) {
    // Takes the engine's current list, so that the label is matched against the devices present
    // now. Without an engine the list last set serves.
    if (m_engine)
        m_devices = m_engine->devices();
    if (const media::MediaDevice* device = lastWithLabel(media::MediaDevice::AudioInput, label))
        m_preferences.addAudioInput(device->deviceId, device->label);
    emit changed();
}

void AudioDevices::chooseOutput(const QString& label) {
    if (m_engine)
        m_devices = m_engine->devices();
    if (const media::MediaDevice* device = lastWithLabel(media::MediaDevice::AudioOutput, label))
        m_preferences.addAudioOutput(device->deviceId, device->label);
    emit changed();
}

} // namespace merovox
