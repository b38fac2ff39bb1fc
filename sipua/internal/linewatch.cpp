#include "linewatch.h"

#include "logging.h"
#include "servertransaction.h"
#include "subscription.h"
#include "targeturi.h"

namespace merovox::sipua {

namespace {

const EventPackage kDialogPackage{"dialog", "application/dialog-info+xml"};

} // namespace

struct LineWatch::Line {
    QString name;
    std::unique_ptr<Subscription> subscription;
    DialogInfoState dialogs;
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
        // A line no longer watched finishes its un-SUBSCRIBE on its own before it goes.
        Subscription* leaving = it.value()->subscription.release();
        leaving->disconnect(this);
        leaving->setParent(this);
        connect(leaving, &Subscription::stateChanged, leaving, [leaving](Subscription::State state) {
            if (state == Subscription::State::Idle)
                leaving->deleteLater();
        });
        if (!leaving->unsubscribe())
            leaving->deleteLater();
        it = m_lines.erase(it);
    }
    m_names.clear();
    for (const QString& line : lines)
        if (!m_lines.contains(line))
            add(line);
    for (const QString& line : lines)
        if (m_lines.contains(line) && !m_names.contains(line))
            m_names.append(line);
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
    line->subscription = std::make_unique<Subscription>(m_transactions, m_clock, m_identity, *resource,
                                                        kDialogPackage);
    Line* raw = line.get();
    connect(line->subscription.get(), &Subscription::restarted, this, [raw] { raw->dialogs.reset(); });
    connect(line->subscription.get(), &Subscription::notified, this,
            [this, raw](const QByteArray& body) { onNotified(*raw, body); });
    connect(line->subscription.get(), &Subscription::stateChanged, this,
            [this, raw](Subscription::State state) {
                if (state == Subscription::State::Idle || state == Subscription::State::Failed)
                    report(*raw, LineState::Unknown);
                if (state != Subscription::State::Subscribing)
                    startWaiting();
            });
    m_lines.insert(name, line);
    m_waiting.push_back(name);
}

void LineWatch::resume() {
    m_resumed = true;
    m_waiting.clear();
    for (const QString& name : std::as_const(m_names))
        if (m_lines[name]->subscription->state() == Subscription::State::Idle)
            m_waiting.push_back(name);
    startWaiting();
}

void LineWatch::connectionLost() {
    m_resumed = false;
    for (const std::shared_ptr<Line>& line : std::as_const(m_lines))
        line->subscription->connectionLost();
}

void LineWatch::unsubscribeAll() {
    m_resumed = false;
    m_waiting.clear();
    for (const std::shared_ptr<Line>& line : std::as_const(m_lines))
        line->subscription->unsubscribe();
}

int LineWatch::subscribing() const {
    int count = 0;
    for (const std::shared_ptr<Line>& line : m_lines)
        count += line->subscription->state() == Subscription::State::Subscribing;
    return count;
}

void LineWatch::startWaiting() {
    if (!m_resumed)
        return;
    int inFlight = subscribing();
    while (inFlight < kConcurrentSubscribes && !m_waiting.empty()) {
        const QString name = m_waiting.front();
        m_waiting.pop_front();
        const auto line = m_lines.value(name);
        if (!line || line->subscription->state() != Subscription::State::Idle)
            continue;
        ++inFlight;
        line->subscription->subscribe();
    }
}

bool LineWatch::receiveNotify(const std::shared_ptr<ServerTransaction>& transaction) {
    for (const std::shared_ptr<Line>& line : std::as_const(m_lines))
        if (line->subscription->receiveNotify(transaction))
            return true;
    return false;
}

void LineWatch::onNotified(Line& line, const QByteArray& body) {
    const auto document = readDialogInfo(body);
    if (!document) {
        qCDebug(lcSipua).noquote() << "unreadable dialog-info for" << line.name;
        return;
    }
    switch (line.dialogs.apply(*document)) {
    case DialogInfoState::Outcome::Applied:
        report(line, line.dialogs.lineState());
        break;
    case DialogInfoState::Outcome::Ignored:
        break;
    case DialogInfoState::Outcome::NeedsFullState:
        // A refresh makes the notifier send the whole state again.
        line.subscription->refresh();
        break;
    }
}

void LineWatch::report(Line& line, LineState state) {
    if (line.reported == state)
        return;
    line.reported = state;
    emit lineStateChanged(line.name, state);
}

LineState LineWatch::lineState(const QString& line) const {
    const auto found = m_lines.value(line);
    return found ? found->reported : LineState::Unknown;
}

} // namespace merovox::sipua
