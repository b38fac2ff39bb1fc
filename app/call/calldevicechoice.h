#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <media/mediadevice.h>
#include <sipua/media.h>

namespace merovox {

class CallDevices;
class Preferences;

// The microphone and speaker of a call screen: the stored ones applied when the screen opens, and the audio
// dialog's lists, which follow devices that come and go while it is open. A choice is stored for later calls.
class CallDeviceChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A call screen's devices come with its controller.")
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY changed)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY changed)
    Q_PROPERTY(QString chosenMicrophone READ chosenMicrophone NOTIFY changed)
    Q_PROPERTY(QString chosenSpeaker READ chosenSpeaker NOTIFY changed)
    Q_PROPERTY(int chosenMicrophoneIndex READ chosenMicrophoneIndex NOTIFY changed)
    Q_PROPERTY(int chosenSpeakerIndex READ chosenSpeakerIndex NOTIFY changed)

public:
    // Without devices (none installed) nothing is listed or chosen.
    CallDeviceChoice(CallDevices* devices, Preferences& preferences, QObject* parent = nullptr);

    // Captures the stored microphone (or the first) for the running call and plays through the stored
    // speaker (or the first).
    void applyStored();
    // The screen closes: the dialog stops following and the capture is let go.
    void release();

    // The audio dialog: it follows device changes while open.
    Q_INVOKABLE void openDialog();
    Q_INVOKABLE void closeDialog();
    Q_INVOKABLE void chooseMicrophone(const QString& deviceId);
    Q_INVOKABLE void chooseSpeaker(const QString& deviceId);

    QVariantList microphones() const { return entries(m_inputs); }
    QVariantList speakers() const { return entries(m_outputs); }
    QString chosenMicrophone() const { return chosen(m_inputs, m_rememberedMicrophone); }
    QString chosenSpeaker() const { return chosen(m_outputs, m_rememberedSpeaker); }
    // Their places in microphones and speakers; -1 when a list is empty.
    int chosenMicrophoneIndex() const { return indexOf(m_inputs, chosenMicrophone()); }
    int chosenSpeakerIndex() const { return indexOf(m_outputs, chosenSpeaker()); }

signals:
    void changed();

private:
    void readDevices();
    void capture(const QString& deviceId);
    static QVariantList entries(const media::MediaDeviceList& devices);
    static QString chosen(const media::MediaDeviceList& devices, const QString& remembered);
    static int indexOf(const media::MediaDeviceList& devices, const QString& id);
    static const media::MediaDevice* find(const media::MediaDeviceList& devices, const QString& id);

    CallDevices* m_devices;
    Preferences& m_preferences;
    media::MediaDeviceList m_inputs;
    media::MediaDeviceList m_outputs;
    QString m_rememberedMicrophone;
    QString m_rememberedSpeaker;
    sipua::MediaStreamPtr m_capture;
    QMetaObject::Connection m_dialogFollow;
};

} // namespace merovox
