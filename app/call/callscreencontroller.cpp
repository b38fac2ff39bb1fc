/*
 * Runs one call's screen from opening to hand-over. setCall binds the call and its consultation,
 * open connects its events, and onEvent feeds each event to m_state and carries out the effect
 * that comes back. When the call ends, finish picks the call to show next, releases the devices
 * and streams, and then asks for a hand-over or a close. Answering, hanging up and holding are
 * requests to the call; what the screen shows follows from its events.
 */
#include "callscreencontroller.h"

#include "calldevices.h"
#include "contacts/contactnames.h"
#include "core/localstore.h"
#include "core/preferences.h"
#include "phone/callcontroller.h"
#include "phone/callername.h"
#include "phone/sipaccount.h"
#include "transfersearch.h"

#include <sipua/call.h>
#include <sipua/useragent.h>

namespace merovox {
namespace {

// When set, this replaces the whole set of services; when empty, current() builds the set from the
// program's instances at each request.
std::optional<CallScreenServices> g_services;

// How long a failed dialled call's screen says why before it closes.
constexpr int kFailureShownMs = 2000;

} // namespace

CallScreenServices CallScreenServices::current() {
    if (g_services)
        return *g_services;
    CallScreenServices services;
    services.devices = CallDevices::instance();
    services.preferences = &Preferences::instance();
    services.calls = &CallController::instance();
    services.contactName = [](const QString& number) {
        const std::optional<Contact> contact = LocalStore::instance().contactWithNumber(number);
        return contact ? std::optional(contactDisplayName(*contact)) : std::nullopt;
    };
    services.dial = [](const QString& target) { return SipAccount::instance().placeCall(target); };
    services.clock = &SipAccount::instance().helper().clock();
    return services;
}

void CallScreenServices::install(std::optional<CallScreenServices> services) {
    g_services = std::move(services);
}

// m_devices is built from m_services, so m_services has to be declared before it in the class.
CallScreenController::CallScreenController(QObject* parent)
    : QObject(parent)
    , m_services(CallScreenServices::current())
    , m_devices(m_services.devices, *m_services.preferences) {
    m_durationTimer.setInterval(1000);
    connect(&m_durationTimer, &QTimer::timeout, this, &CallScreenController::tick);
    // The status line of an incoming call depends on whether anybody waits.
    connect(m_services.calls, &CallController::countChanged, this, &CallScreenController::stateChanged);
    connect(m_services.calls, &CallController::answerRequested, this, &CallScreenController::answerRequested);
}

CallScreenController::~CallScreenController() {
    release();
}

QObject* CallScreenController::callObject() const {
    return m_call.data();
}

// The first call stays for the controller's lifetime, and later ones are ignored. An object that
// is not a sipua::Call leaves m_call null, so a call can still be set afterwards.
void CallScreenController::setCall(QObject* call) {
    if (m_call)
        return;
    m_call = qobject_cast<sipua::Call*>(call);
    m_keypad.setCall(m_call);
    Consultation::Services consultation;
    if (m_services.dial) {
        consultation.dial = [this](const QString& target) {
            // The flag is up only while dial runs, so that just the call placed here counts as a
            // consultation.
            m_services.calls->setPlacingConsultation(true);
            sipua::Call* placed = m_services.dial(target);
            m_services.calls->setPlacingConsultation(false);
            return placed;
        };
    }
    consultation.answer = [this](sipua::Call* waiting) {
        // The waiting call becomes the consultation: it leaves the list.
        if (!answerWithStoredMicrophone(waiting))
            return false;
        // Removed only after the answer succeeded; a call that could not be answered stays in the
        // waiting list.
        m_services.calls->removeCallToQueuefromList(waiting->id());
        return true;
    };
    m_consultation.setUp(m_call, std::move(consultation), m_services.clock,
                         [this](const QString& number, const QString& fallback) { return nameFor(number, fallback); });
    emit callChanged();
    emit farPartyChanged();
}

bool CallScreenController::incoming() const {
    return m_call && m_call->direction() == sipua::Call::Direction::Incoming;
}

QString CallScreenController::number() const {
    return m_call ? m_call->remoteIdentity() : QString();
}

QString CallScreenController::callerName() const {
    if (!m_call)
        return {};
    // The name is looked for in three places: the contact with this number, then the display name
    // the call carries, then the number itself.
    const QString display = callerDisplayName(*m_call);
    return nameFor(m_call->remoteIdentity(), display.isEmpty() ? m_call->remoteIdentity() : display);
}

QString CallScreenController::nameFor(const QString& number, const QString& fallback) const {
    if (!m_services.contactName)
        return fallback;
    return m_services.contactName(number).value_or(fallback);
}

QString CallScreenController::statusLine() const {
    if (failed())
        return m_failureText;
    return m_state.statusLine(incoming(), m_services.calls->count() == 0);
}

// Needs setCall first, and does nothing while already open. Accepting and applying the devices
// wait for the event loop, so open has returned and the event connection stands before either
// runs.
void CallScreenController::open() {
    if (m_opened || !m_call)
        return;
    m_opened = true;
    const bool quickCall = m_call->id().contains(QLatin1String("-quickcall"));
    if (m_acceptOnOpen || quickCall)
        QTimer::singleShot(0, this, &CallScreenController::accept);
    m_services.calls->setCallScreenOpen(true);
    connect(m_call, &sipua::Call::event, this, &CallScreenController::onEvent);
    // A dialled call's screen opens after its INVITE has left; a far end that answered first is shown
    // connected.
    if (m_call->isEstablished()) {
        // A made-up Accepted event takes the same path as a real one, so the state needs no second
        // way to become connected.
        sipua::CallEvent answered;
        answered.kind = sipua::CallEvent::Accepted;
        onEvent(answered);
    }
    // The screen may be released before this runs; without the check the microphone would be
    // captured again with nobody left to let it go.
    QTimer::singleShot(0, this, [this] {
        if (m_opened)
            m_devices.applyStored();
    });
}

// The state machine chooses the effect and this method carries it out. An attached stream changes
// nothing on show, so that case returns without stateChanged. At the end finish runs before the
// signal, so that the status line already finds the failure text.
void CallScreenController::onEvent(const sipua::CallEvent& event) {
    if (event.kind == sipua::CallEvent::Replaced)
        emit farPartyChanged();
    const CallScreenState::Effect effect = m_state.apply(event.kind);
    switch (effect) {
    case CallScreenState::Effect::AttachStream:
        (event.originator == sipua::Originator::Local ? m_localStream : m_remoteStream) = event.stream;
        return;
    case CallScreenState::Effect::StartTimer:
        m_durationTimer.start();
        break;
    case CallScreenState::Effect::HangUp:
        if (m_call)
            m_call->hangup();
        break;
    case CallScreenState::Effect::End:
        finish(failureText(event, incoming(), m_services.preferences->getDND() == true));
        emit stateChanged();
        return;
    case CallScreenState::Effect::None:
        break;
    }
    emit stateChanged();
}

// The request may name this screen's call, which is accepted, or a waiting one, which is taken in
// its place. Any other call is ignored.
void CallScreenController::answerRequested(QObject* call) {
    if (!m_opened || !call)
        return;
    if (call == m_call) {
        accept();
        return;
    }
    const QList<WaitingCall>& waiting = m_services.calls->callQueue();
    for (int index = 0; index < waiting.size(); ++index) {
        if (waiting.at(index).call == call) {
            takeWaiting(index);
            return;
        }
    }
}

// The duration is a count of timer ticks, not a clock reading: 65 ticks stand for about 65 seconds
// since the timer started.
void CallScreenController::tick() {
    ++m_ticks;
    m_timeLabel = callDurationText(m_ticks);
    emit timeLabelChanged();
}

// Runs once per controller, as hand-over and close must not be requested twice. A consultation
// that is kept comes before the waiting calls.
void CallScreenController::finish(const QString& failure) {
    if (m_finished)
        return;
    m_finished = true;
    m_failureText = failure;
    CallController& calls = *m_services.calls;
    QPointer<QObject> next;
    if (sipua::Call* consultation = m_consultation.keptCall()) {
        // The first party left while the member consulted: the consultation goes on, on a screen of its own.
        next = consultation;
        // The kept consultation must not be answered by the next screen, even if a waiting call
        // had been chosen.
        m_acceptWaiting = false;
    } else if (calls.count() > 0) {
        // The chosen call may have ended meanwhile: the first waiting call is taken instead.
        int index = m_indexCalls.value_or(0);
        // With index 2 chosen and two calls left, 2 is past the end and becomes 0.
        if (index >= calls.count())
            index = 0;
        // Fetched before the removal, which takes the entry out of the list. The QPointer turns
        // null if the call is destroyed before the timer fires, and the screen then closes instead
        // of handing over.
        next = calls.callAt(index);
        calls.removeCall(index);
    }
    release();
    // The screen goes away in answer to these, so they leave the call's event handler first.
    const bool answer = m_acceptWaiting;
    QTimer::singleShot(failed() ? kFailureShownMs : 0, this, [this, next, answer] {
        if (next)
            emit handOverRequested(next, answer);
        else
            emit closeRequested();
    });
}

// Can run more than once, from finish and again from the destructor. m_opened makes sure that the
// call controller hears of the closing once per opening.
void CallScreenController::release() {
    m_durationTimer.stop();
    m_devices.release();
    if (m_call)
        disconnect(m_call, nullptr, this, nullptr);
    m_localStream.reset();
    m_remoteStream.reset();
    if (m_opened) {
        m_opened = false;
        m_services.calls->setCallScreenOpen(false);
    }
}

bool CallScreenController::answerWithStoredMicrophone(sipua::Call* call) {
    // Capturing may take the call away, so the guard is checked again before the call is used.
    const QPointer<sipua::Call> guard(call);
    if (!call || call->isEstablished() || call->isEnded())
        return false;
    // The far end's offer decides on video, and the same value goes into the capture and the
    // answer so that the two agree.
    const bool video = call->remoteOfferHasVideo();
    QVariantMap constraints = SipAccount::captureConstraints(m_services.preferences->getAudioInput());
    constraints.insert(QStringLiteral("video"), video);
    const sipua::MediaStreamPtr stream =
        m_services.devices ? m_services.devices->capture(constraints) : nullptr;
    if (!stream || !guard)
        return false;
    sipua::CallOptions options;
    options.video = video;
    return call->answer(stream, options);
}

void CallScreenController::accept() {
    if (!answerWithStoredMicrophone(m_call) || m_answering)
        return;
    m_answering = true;
    m_services.calls->announceAnswering(m_call);
    emit stateChanged();
}

void CallScreenController::hangUp() {
    if (m_call)
        m_call->hangup();
}

// Only notes the choice and hangs up. The end of the current call then leads through onEvent to
// finish, which reads both fields; they are set first in case that end arrives during hangUp.
void CallScreenController::takeWaiting(int index) {
    m_acceptWaiting = true;
    m_indexCalls = index;
    hangUp();
}

void CallScreenController::rejectWaiting(int index) {
    // The cast gives null when there is no call at that place, and nothing happens.
    if (auto* waiting = qobject_cast<sipua::Call*>(m_services.calls->callAt(index)))
        waiting->hangup();
}

// Nothing is changed here: m_state learns of the hold from the call's events, so the next toggle
// goes by what the call reported.
void CallScreenController::toggleHold() {
    if (!m_call)
        return;
    if (m_state.onHold())
        m_call->unhold();
    else
        m_call->hold();
}

void CallScreenController::toggleMute() {
    if (!m_call)
        return;
    if (m_state.audioMuted()) {
        m_call->unmute();
        m_call->sendDtmf(QStringLiteral("8"));
    } else {
        m_call->mute();
    }
}

void CallScreenController::startTransfer() {
    if (m_transferBusy)
        return;
    m_transferBusy = true;
    emit transferBusyChanged();
    TransferSearch& search = TransferSearch::instance();
    // The slot must disconnect itself after one answer, so it shares the connection handle, which
    // is filled in only once connect returns. Connecting comes before getExtensions so that an
    // immediate answer is not missed.
    auto ready = std::make_shared<QMetaObject::Connection>();
    *ready = connect(&search, &TransferSearch::extensionsReady, this, [this, ready] {
        disconnect(*ready);
        m_transferBusy = false;
        emit transferBusyChanged();
        emit transferListReady();
    });
    search.getExtensions();
}

// Uses SIP's REFER, which asks the far party to call the target itself.
void CallScreenController::transferTo(const QString& target) {
    if (m_call && !target.isEmpty())
        m_call->refer(target);
}

} // namespace merovox
