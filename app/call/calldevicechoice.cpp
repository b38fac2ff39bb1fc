/*
 * Resolves the microphone and speaker for a call against a snapshot of the device lists.
 * readDevices fills m_inputs and m_outputs, and both the stored choices and the dialog's picks are
 * looked up in that snapshot. While the dialog is open, each devicesChanged signal refreshes it.
 * The capture is held in m_capture until release, and a choice goes to the preferences as well as
 * to the devices.
 */
#include "calldevicechoice.h"

#include "calldevices.h"
#include "core/preferences.h"

namespace merovox {

namespace {

// A missing key gives an empty string, which chosen then looks up like an id that is not listed.
QString storedId(const OrderedMap& stored, QLatin1String key) {
    const QVariant value = stored.value(QString(key));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

CallDeviceChoice::CallDeviceChoice(CallDevices* devices, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_devices(devices)
    , m_preferences(preferences) {}

// The lists are read first because chosen works on the snapshot. Without an input, or without a
// capture to hold, the speaker is left as it was.
void CallDeviceChoice::applyStored() {
    if (!m_devices)
        return;
    const QString microphone = storedId(m_preferences.getAudioInput(), PreferenceKey::deviceIdAudioInput);
    const QString speaker = storedId(m_preferences.getAudioOutput(), PreferenceKey::deviceIdAudioOutput);
    readDevices();
    const QString input = chosen(m_inputs, microphone);
    if (input.isEmpty())
        return;
    capture(input);
    if (!m_capture)
        return;
    const QString output = chosen(m_outputs, speaker);
    if (!output.isEmpty())
        m_devices->selectAudioOutput(output);
}

void CallDeviceChoice::release() {
    closeDialog();
    m_capture.reset();
}

void CallDeviceChoice::openDialog() {
    if (!m_devices)
        return;
    m_rememberedMicrophone = storedId(m_preferences.getAudioInput(), PreferenceKey::deviceIdAudioInput);
    m_rememberedSpeaker = storedId(m_preferences.getAudioOutput(), PreferenceKey::deviceIdAudioOutput);
    // Dropping the former connection first keeps a second opening from running readDevices twice
    // per change.
    disconnect(m_dialogFollow);
    m_dialogFollow = connect(m_devices, &CallDevices::devicesChanged, this, &CallDeviceChoice::readDevices);
    readDevices();
}

void CallDeviceChoice::closeDialog() {
    disconnect(m_dialogFollow);
}

void CallDeviceChoice::chooseMicrophone(const QString& deviceId) {
    // The pointer leads into m_inputs, which readDevices replaces, so it is used up before the
    // devices are asked to switch.
    const media::MediaDevice* device = find(m_inputs, deviceId);
    if (!device || !m_devices)
        return;
    m_preferences.addAudioInput(device->deviceId, device->label);
    m_rememberedMicrophone = deviceId;
    m_devices->selectAudioInput(deviceId);
    capture(deviceId);
    emit changed();
}

void CallDeviceChoice::chooseSpeaker(const QString& deviceId) {
    const media::MediaDevice* device = find(m_outputs, deviceId);
    if (!device || !m_devices)
        return;
    m_preferences.addAudioOutput(device->deviceId, device->label);
    m_rememberedSpeaker = deviceId;
    m_devices->selectAudioOutput(deviceId);
    emit changed();
}

void CallDeviceChoice::readDevices() {
    // Needs a non-null m_devices; callers check that before they read or connect.
    const media::MediaDeviceList devices = m_devices->devices();
    m_inputs = media::devicesOfKind(devices, media::MediaDevice::AudioInput);
    m_outputs = media::devicesOfKind(devices, media::MediaDevice::AudioOutput);
    emit changed();
}

// A capture becomes the input of every running call; a failed one keeps the previous capture.
void CallDeviceChoice::capture(const QString& deviceId) {
    const QVariantMap exact{{QStringLiteral("deviceId"), QVariantMap{{QStringLiteral("exact"), deviceId}}}};
    if (const sipua::MediaStreamPtr stream = m_devices->capture({{QStringLiteral("audio"), exact}}))
        m_capture = stream;
}

QVariantList CallDeviceChoice::entries(const media::MediaDeviceList& devices) {
    QVariantList entries;
    for (const media::MediaDevice& device : devices)
        entries.append(
            QVariantMap{{QStringLiteral("deviceId"), device.deviceId}, {QStringLiteral("label"), device.label}});
    return entries;
}

// A remembered id that is not plugged in falls back to the first device: with "a" and "b" listed,
// "b" stays "b" while "c" becomes "a". An empty list gives an empty string.
QString CallDeviceChoice::chosen(const media::MediaDeviceList& devices, const QString& remembered) {
    if (find(devices, remembered))
        return remembered;
    return devices.isEmpty() ? QString() : devices.first().deviceId;
}

int CallDeviceChoice::indexOf(const media::MediaDeviceList& devices, const QString& id) {
    for (int index = 0; index < devices.size(); ++index)
        if (devices.at(index).deviceId == id)
            return index;
    return -1;
}

// The result points into the given list and is valid only until that list changes.
const media::MediaDevice* CallDeviceChoice::find(const media::MediaDeviceList& devices, const QString& id) {
    for (const media::MediaDevice& device : devices)
        if (device.deviceId == id)
            return &device;
    return nullptr;
}

} // namespace merovox
