#pragma once

#include "calldevicechoice.h"
#include "callkeypad.h"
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

// The logic of one call screen: it follows its call's events, applies the stored devices when it opens,
// runs the duration, and carries out the in-call controls (answer, hang up, take or reject a waiting call,
// hold, mute, transfer) by asking the agent; the keypad and the devices are objects of their own. What it
// shows follows the events, never the buttons. When its call ends it asks to close, or to hand over to a waiting call.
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
    Q_PROPERTY(bool transferBusy READ transferBusy NOTIFY transferBusyChanged)
    Q_PROPERTY(merovox::CallKeypad* keypad READ keypad CONSTANT)
    Q_PROPERTY(merovox::CallDeviceChoice* devices READ devices CONSTANT)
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
    CallKeypad* keypad() { return &m_keypad; }
    CallDeviceChoice* devices() { return &m_devices; }

    // Builds the extension list; transferListReady follows unless a build is already running.
    Q_INVOKABLE void startTransfer();
    Q_INVOKABLE void transferTo(const QString& target);


signals:
    void callChanged();
    void farPartyChanged();
    void stateChanged();
    void timeLabelChanged();
    void transferBusyChanged();
    void transferListReady();
    // The call ended and nobody waits: the screen closes (a failed dialled call's after it said why).
    void closeRequested();
    // The call ended while calls wait: a screen for `next` replaces this one, answering it when asked to.
    void handOverRequested(QObject* next, bool acceptOnOpen);

private:
    void onEvent(const sipua::CallEvent& event);
    void answerRequested(QObject* call);
    // Answers `call` (this screen's, or a waiting one) with the stored microphone.
    bool answerWithStoredMicrophone(sipua::Call* call);
    void tick();
    void finish(const QString& failure);
    void release();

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
    bool m_transferBusy = false;
    bool m_acceptWaiting = false;
    std::optional<int> m_indexCalls;
    sipua::MediaStreamPtr m_localStream;
    sipua::MediaStreamPtr m_remoteStream;
    CallKeypad m_keypad;
    CallDeviceChoice m_devices;
    ConsultationController m_consultation;
};

} // namespace merovox
