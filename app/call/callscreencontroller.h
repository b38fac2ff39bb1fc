#pragma once

#include "callscreenstate.h"
#include "consultationcontroller.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <sipua/call.h>

namespace merovox {

class CallController;
class CallDevices;
class Preferences;

// What a call screen works with; the program's own unless a test installs others.
struct CallScreenServices {
    CallDevices* devices = nullptr;
    Preferences* preferences = nullptr;
    CallController* calls = nullptr;
    // The name of the first cached contact with exactly that phone number.
    std::function<std::optional<QString>(const QString& number)> contactName;
    // Places a consultation before a transfer, and the clock its outcome is awaited on.
    std::function<sipua::Call*(const QString& target)> dial;
    telephony::Clock* clock = nullptr;

    static CallScreenServices current();
    static void install(std::optional<CallScreenServices> services);
};

// The body of one DTMF key sent by INFO (application/dtmf-relay): "Signal=<key>\r\nDuration=10".
QByteArray dtmfRelayBody(const QString& key);

// The logic of one call screen: it follows its call's events, applies the stored devices when it opens,
// runs the duration, and carries out the in-call controls (answer, hang up, take or reject a waiting call,
// hold, mute, keypad, devices, transfer) by asking the agent; what it shows follows the events, never the
// buttons. When its call ends it asks to close, or to hand over to a waiting call.
class CallScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* call READ callObject WRITE setCall NOTIFY callChanged)
    Q_PROPERTY(bool acceptOnOpen MEMBER m_acceptOnOpen)
    Q_PROPERTY(bool incoming READ incoming NOTIFY callChanged)
    // The far party; another one takes its place when a third party takes the call over.
    Q_PROPERTY(QString number READ number NOTIFY farPartyChanged)
    Q_PROPERTY(QString callerName READ callerName NOTIFY farPartyChanged)
    Q_PROPERTY(bool ringing READ ringing NOTIFY stateChanged)
    Q_PROPERTY(bool answering READ answering NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY stateChanged)
    Q_PROPERTY(bool statusHighlighted READ statusHighlighted NOTIFY stateChanged)
    Q_PROPERTY(bool audioMuted READ audioMuted NOTIFY stateChanged)
    Q_PROPERTY(bool onHold READ onHold NOTIFY stateChanged)
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY timeLabelChanged)
    Q_PROPERTY(QString dtmfText READ dtmfText WRITE typeDtmfText NOTIFY dtmfTextChanged)
    Q_PROPERTY(bool transferBusy READ transferBusy NOTIFY transferBusyChanged)
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY devicesChanged)
    Q_PROPERTY(QString chosenMicrophone READ chosenMicrophone NOTIFY devicesChanged)
    Q_PROPERTY(QString chosenSpeaker READ chosenSpeaker NOTIFY devicesChanged)
    Q_PROPERTY(int chosenMicrophoneIndex READ chosenMicrophoneIndex NOTIFY devicesChanged)
    Q_PROPERTY(int chosenSpeakerIndex READ chosenSpeakerIndex NOTIFY devicesChanged)
    Q_PROPERTY(merovox::ConsultationController* consultation READ consultation CONSTANT)

public:
    explicit CallScreenController(QObject* parent = nullptr);
    ~CallScreenController() override;

    QObject* callObject() const;
    sipua::Call* call() const { return m_call; }
    void setCall(QObject* call);

    bool incoming() const;
    QString number() const;
    QString callerName() const;
    // getNameContact: the contact's name for the number, else the fallback.
    Q_INVOKABLE QString nameFor(const QString& number, const QString& fallback) const;

    bool ringing() const { return m_state.isRinging(); }
    // The answer has been sent on its way and the call is not connected yet.
    bool answering() const { return m_answering && m_state.isRinging(); }
    // The call failed and the status line says why, for a moment before the screen closes.
    bool failed() const { return !m_failureText.isEmpty(); }
    QString statusLine() const;
    bool statusHighlighted() const { return failed() || m_state.statusHighlighted(); }
    bool audioMuted() const { return m_state.audioMuted(); }
    bool onHold() const { return m_state.onHold(); }
    QString timeLabel() const { return m_timeLabel; }
    QString dtmfText() const { return m_dtmfText; }
    bool transferBusy() const { return m_transferBusy; }
    ConsultationController* consultation() { return &m_consultation; }
    const CallScreenState& state() const { return m_state; }

    // The screen is shown: answer when asked to, follow the call, apply the stored devices.
    Q_INVOKABLE void open();

    Q_INVOKABLE void accept();
    Q_INVOKABLE void hangUp();
    // Ends this call so that the waiting call at `index` is answered on the next screen.
    Q_INVOKABLE void takeWaiting(int index);
    Q_INVOKABLE void rejectWaiting(int index);
    Q_INVOKABLE void toggleHold();
    Q_INVOKABLE void toggleMute();
    // A key of the keypad: shown in the field and sent as one INFO.
    Q_INVOKABLE void pressKey(const QString& key);
    // The field typed into with the keyboard; a digit added at the end is sent like its key.
    void typeDtmfText(const QString& text);
    Q_INVOKABLE void deleteLastDigit();
    Q_INVOKABLE void clearDigits();

    // Builds the extension list; transferListReady follows unless a build is already running.
    Q_INVOKABLE void startTransfer();
    Q_INVOKABLE void transferTo(const QString& target);

    // The audio dialog: it follows device changes while open.
    Q_INVOKABLE void openAudioDialog();
    Q_INVOKABLE void closeAudioDialog();
    Q_INVOKABLE void chooseMicrophone(const QString& deviceId);
    Q_INVOKABLE void chooseSpeaker(const QString& deviceId);
    QVariantList microphones() const { return deviceEntries(m_inputs); }
    QVariantList speakers() const { return deviceEntries(m_outputs); }
    QString chosenMicrophone() const;
    QString chosenSpeaker() const;
    // Their places in microphones and speakers; -1 when a list is empty.
    int chosenMicrophoneIndex() const { return indexOf(m_inputs, chosenMicrophone()); }
    int chosenSpeakerIndex() const { return indexOf(m_outputs, chosenSpeaker()); }

signals:
    void callChanged();
    void farPartyChanged();
    void stateChanged();
    void timeLabelChanged();
    void dtmfTextChanged();
    void transferBusyChanged();
    void transferListReady();
    void devicesChanged();
    // The call ended and nobody waits: the screen closes (a failed dialled call's after it said why).
    void closeRequested();
    // The call ended while calls wait: a screen for `next` replaces this one, answering it when asked to.
    void handOverRequested(QObject* next, bool acceptOnOpen);

private:
    struct Device {
        QString id;
        QString label;
    };

    void onEvent(const sipua::CallEvent& event);
    void answerRequested(QObject* call);
    // Answers `call` (this screen's, or a waiting one) with the stored microphone.
    bool answerWithStoredMicrophone(sipua::Call* call);
    void tick();
    void finish(const QString& failure);
    void release();
    void applyStoredDevices();
    void readDevices();
    static QVariantList deviceEntries(const QList<Device>& devices);
    static QString chosen(const QList<Device>& devices, const QString& remembered);
    static int indexOf(const QList<Device>& devices, const QString& id);

    CallScreenServices m_services;
    QPointer<sipua::Call> m_call;
    bool m_acceptOnOpen = false;
    bool m_opened = false;
    bool m_finished = false;
    bool m_answering = false;
    QString m_failureText;
    CallScreenState m_state;
    QTimer m_durationTimer;
    qint64 m_ticks = 0;
    QString m_timeLabel = QStringLiteral("00:00:00");
    QString m_dtmfText;
    bool m_transferBusy = false;
    bool m_acceptWaiting = false;
    std::optional<int> m_indexCalls;
    sipua::MediaStreamPtr m_localStream;
    sipua::MediaStreamPtr m_remoteStream;
    QList<Device> m_inputs;
    QList<Device> m_outputs;
    QString m_rememberedMicrophone;
    QString m_rememberedSpeaker;
    QMetaObject::Connection m_dialogFollow;
    ConsultationController m_consultation;
};

} // namespace merovox
