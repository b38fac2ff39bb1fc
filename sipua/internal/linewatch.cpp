/*
 * Keeps a dialog and a registration subscription per watched line and merges what they report into
 * one line state. New subscriptions wait in a queue that is worked off only between resume() and
 * the next connectionLost() or unsubscribeAll(), with a limit on how many are in flight. Each
 * state change of a subscription recomputes its line and tries the queue again, so a finished
 * SUBSCRIBE makes room for the next. NOTIFY bodies update the line's documents, and a signal goes
 * out only when the merged state differs from the last one reported.
 */
#include "linewatch.h"

#include "dialoginfo.h"
#include "logging.h"
#include "reginfo.h"
#include "servertransaction.h"
#include "subscription.h"
#include "targeturi.h"

namespace merovox::sipua {

namespace {

const EventPackage kDialogPackage{"dialog", "application/dialog-info+xml"};
const EventPackage kRegistrationPackage{"reg", "application/reginfo+xml"};

// In other states update() disregards the documents received so far, so an ended subscription
// cannot keep an old line state on show.
bool isLive(const Subscription& subscription) {
    const auto state = subscription.state();
    return state == Subscription::State::Active || state == Subscription::State::Pending;
}

} // namespace

struct LineWatch::Line {
    QString name;
    std::unique_ptr<Subscription> dialogs;
    std::unique_ptr<Subscription> registrations;
    DialogInfoState dialogState;
    RegInfoState registrationState;
    // The last state signalled. It starts as Unknown, so a new line is silent until something is
    // known about it.
    LineState reported = LineState::Unknown;
};

LineWatch::LineWatch(TransactionLayer& transactions, Clock& clock, LocalIdentity& identity, QObject* parent)
    : QObject(parent)
    , m_transactions(transactions)
    , m_clock(clock)
    , m_identity(identity) {}

LineWatch::~LineWatch() = default;

void LineWatch::setLines(const QStringList& lines) {
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (lines.contains(it.key())) {
            ++it;
            continue;
        }
        // A line no longer watched finishes its un-SUBSCRIBEs on its own before it goes.
        for (std::unique_ptr<Subscription>* owned : {&it.value()->dialogs, &it.value()->registrations}) {
            // The subscription must outlive its Line, which is erased below, so ownership moves
            // from the unique_ptr to this object. Disconnecting comes first because the handlers
            // from add() hold a plain pointer to that Line.
            Subscription* leaving = owned->release();
            leaving->disconnect(this);
            leaving->setParent(this);
            // The queue holds plain pointers, so the entry has to go before the subscription can
            // be deleted.
            std::erase(m_waiting, leaving);
            // Connected before unsubscribe(), so that an Idle reached during that call is seen
            // too. deleteLater() is needed because the subscription is still emitting the signal
            // at that point.
            connect(leaving, &Subscription::stateChanged, leaving, [leaving](Subscription::State state) {
                if (state == Subscription::State::Idle)
                    leaving->deleteLater();
            });
            if (!leaving->unsubscribe())
                leaving->deleteLater();
        }
        it = m_lines.erase(it);
    }
    // Rebuilt to follow the new order. A name given twice is listed once, and one that add() could
    // not resolve is left out.
    m_names.clear();
    for (const QString& line : lines) {
        if (!m_lines.contains(line))
            add(line);
        if (m_lines.contains(line) && !m_names.contains(line))
            m_names.append(line);
    }
    startWaiting();
}

void LineWatch::add(const QString& name) {
    const auto resource = targetUri(name, m_identity.aor);
    if (!resource) {
        qCDebug(lcSipua).noquote() << "cannot watch" << name << "- not a number or SIP URI";
        return;
    }
    auto line = std::make_shared<Line>();
    line->name = name;
    line->dialogs = std::make_unique<Subscription>(m_transactions, m_clock, m_identity, *resource, kDialogPackage);
    line->registrations =
        std::make_unique<Subscription>(m_transactions, m_clock, m_identity, *resource, kRegistrationPackage);
    // The handlers capture a plain pointer because a shared_ptr would keep the line alive through
    // the connections of the subscriptions it owns.
    Line* raw = line.get();
    for (Subscription* subscription : {line->dialogs.get(), line->registrations.get()}) {
        connect(subscription, &Subscription::stateChanged, this, [this, raw] {
            update(*raw);
            startWaiting();
        });
        m_waiting.push_back(subscription);
    }
    // The reset reports nothing by itself; the line's state is worked out again at the next
    // update().
    connect(line->dialogs.get(), &Subscription::restarted, this, [raw] { raw->dialogState.reset(); });
    connect(line->registrations.get(), &Subscription::restarted, this, [raw] { raw->registrationState.reset(); });
    // An empty or unreadable body leaves the dialog state as it was.
    connect(line->dialogs.get(), &Subscription::notified, this, [this, raw](const QByteArray& body) {
        if (body.isEmpty())
            return;
        const auto document = readDialogInfo(body);
        if (!document) {
            qCDebug(lcSipua).noquote() << "unreadable dialog-info for" << raw->name;
            return;
        }
        if (raw->dialogState.apply(*document) == DialogInfoState::Outcome::NeedsFullState)
            raw->dialogs->refresh(); // the notifier answers a refresh with the whole state
        update(*raw);
    });
    connect(line->registrations.get(), &Subscription::notified, this, [this, raw](const QByteArray& body) {
        // Unlike for dialogs, an empty body says something here: it is recorded as nothing
        // registered.
        if (body.isEmpty()) {
            raw->registrationState.applyNothingRegistered();
            update(*raw);
            return;
        }
        const auto document = readRegInfo(body);
        if (!document) {
            qCDebug(lcSipua).noquote() << "unreadable reginfo for" << raw->name;
            return;
        }
        if (raw->registrationState.apply(*document) == RegInfoState::Outcome::NeedsFullState)
            raw->registrations->refresh();
        update(*raw);
    });
    m_lines.insert(name, line);
}

void LineWatch::resume() {
    m_resumed = true;
    // Entries may be left from before a lost connection. Rebuilding the queue from the idle
    // subscriptions avoids duplicates and restores the order of m_names.
    m_waiting.clear();
    for (const QString& name : std::as_const(m_names)) {
        const auto& line = m_lines[name];
        for (Subscription* subscription : {line->dialogs.get(), line->registrations.get()})
            if (subscription->state() == Subscription::State::Idle)
                m_waiting.push_back(subscription);
    }
    startWaiting();
}

void LineWatch::connectionLost() {
    // Cleared before the loop, since a state change reported from within it calls startWaiting(),
    // which would otherwise send new SUBSCRIBEs.
    m_resumed = false;
    for (const std::shared_ptr<Line>& line : std::as_const(m_lines)) {
        line->dialogs->connectionLost();
        line->registrations->connectionLost();
    }
}

void LineWatch::unsubscribeAll() {
    m_resumed = false;
    m_waiting.clear();
    for (const std::shared_ptr<Line>& line : std::as_const(m_lines)) {
        line->dialogs->unsubscribe();
        line->registrations->unsubscribe();
    }
}

int LineWatch::subscribing() const {
    int count = 0;
    for (const std::shared_ptr<Line>& line : m_lines)
        count += (line->dialogs->state() == Subscription::State::Subscribing) +
                 (line->registrations->state() == Subscription::State::Subscribing);
    return count;
}

void LineWatch::startWaiting() {
    // Each SUBSCRIBE started reports its new state, which comes back here: the outer call does the counting.
    if (!m_resumed || m_waiting.empty() || m_starting)
        return;
    m_starting = true;
    int inFlight = subscribing();
    // With 6 in flight two more are started; the rest wait until a state change calls this again.
    while (inFlight < kConcurrentSubscribes && !m_waiting.empty()) {
        Subscription* next = m_waiting.front();
        m_waiting.pop_front();
        // A queued subscription may have been started since; it is dropped from the queue without
        // using a slot.
        if (next->state() != Subscription::State::Idle)
            continue;
        next->subscribe();
        // The state is read again because a subscription that did not stay in Subscribing takes no
        // slot, and the loop goes on to the next.
        inFlight += next->state() == Subscription::State::Subscribing;
    }
    m_starting = false;
}

bool LineWatch::receiveNotify(const std::shared_ptr<ServerTransaction>& transaction) {
    for (const std::shared_ptr<Line>& line : std::as_const(m_lines))
        if (line->dialogs->receiveNotify(transaction) || line->registrations->receiveNotify(transaction))
            return true;
    return false;
}

// What the two packages say together: no device registered is offline whatever the dialogs; otherwise the
// dialogs tell, and a registered line whose notifier has sent no dialog document (an empty NOTIFY) is idle.
void LineWatch::update(Line& line) {
    // Three-valued: nullopt equals neither true nor false below, so without a live registration
    // subscription the dialogs alone decide, and an Unknown from them stays Unknown.
    const std::optional<bool> registered =
        isLive(*line.registrations) ? line.registrationState.isRegistered() : std::nullopt;
    LineState state = LineState::Unknown;
    if (registered == false)
        state = LineState::Offline;
    else if (isLive(*line.dialogs))
        state = line.dialogState.lineState();
    if (state == LineState::Unknown && registered == true && isLive(*line.dialogs))
        state = LineState::Idle;
    if (line.reported == state)
        return;
    // Stored before the signal, so a slot that leads back here does not report the same state
    // twice.
    line.reported = state;
    emit lineStateChanged(line.name, state);
}

} // namespace merovox::sipua
