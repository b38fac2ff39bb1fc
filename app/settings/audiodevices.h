#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <media/mediadevice.h>

class QJSEngine;
class QQmlEngine;

namespace merovox {

namespace media {
class MediaEngine;
}

class Preferences;

// The microphones and speakers that the media engine reports, followed live once enumerated, and the
// stored choice of each: the default the home shell stores, the label a list shows as chosen, and the
// device a chosen label stores.
class AudioDevices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList inputLabels READ inputLabels NOTIFY changed)
    Q_PROPERTY(QStringList outputLabels READ outputLabels NOTIFY changed)
    Q_PROPERTY(QString shownInputLabel READ shownInputLabel NOTIFY changed)
    Q_PROPERTY(QString shownOutputLabel READ shownOutputLabel NOTIFY changed)

public:
    using EngineSource = std::function<media::MediaEngine&()>;

    explicit AudioDevices(Preferences& preferences, QObject* parent = nullptr);

    // The process's devices, over its preferences; QML gets the same one.
    static AudioDevices& instance();
    static AudioDevices* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Where enumerate() finds the engine (made when first asked for).
    void setEngineSource(EngineSource source) { m_source = std::move(source); }
    // Starts following the engine's devices; the list is known from then on and changes with hot-plug.
    Q_INVOKABLE void enumerate();
    // The devices as the engine lists them; set by the engine, or by a test in its place.
    void setDevices(const media::MediaDeviceList& devices);
    const media::MediaDeviceList& devices() const { return m_devices; }

    QStringList inputLabels() const { return labels(media::MediaDevice::AudioInput); }
    QStringList outputLabels() const { return labels(media::MediaDevice::AudioOutput); }

    // A microphone or speaker never stored becomes the first known device of its kind, or an empty id and
    // label when none is known. A stored choice, an empty one included, stays until the user chooses.
    Q_INVOKABLE void storeDefaults();

    // The label a list shows as chosen: the stored label (when none is stored, the first label) if the list
    // has it, otherwise the list's last label; empty for an empty list.
    static QString shownLabel(const QVariant& storedLabel, const QStringList& labels);
    QString shownInputLabel() const;
    QString shownOutputLabel() const;

    // Stores the id and label of the device of that kind carrying `label` (the last one when several do);
    // nothing when no device carries it any more.
    Q_INVOKABLE void chooseInput(const QString& label);
    Q_INVOKABLE void chooseOutput(const QString& label);

signals:
    void changed();

private:
    QStringList labels(const char* kind) const;
    const media::MediaDevice* lastWithLabel(const char* kind, const QString& label) const;

    Preferences& m_preferences;
    EngineSource m_source;
    media::MediaEngine* m_engine = nullptr;
    media::MediaDeviceList m_devices;
};

} // namespace merovox
