/*
 * Starts all registered steps together and counts them down in m_pending; the count reaching zero
 * or the timer, whichever comes first, leads to finish(), which emits finished() once.
 */
#include "shutdown.h"

#include <QFutureWatcher>

namespace merovox {

Shutdown& Shutdown::instance() {
    static Shutdown shutdown(kTimeLimit);
    return shutdown;
}

Shutdown::Shutdown(std::chrono::milliseconds timeLimit, QObject* parent)
    : QObject(parent) {
    m_limit.setSingleShot(true);
    m_limit.setInterval(timeLimit);
    connect(&m_limit, &QTimer::timeout, this, &Shutdown::finish);
}

void Shutdown::addStep(QObject* owner, Step step) {
    m_steps.append({owner, std::move(step)});
}

void Shutdown::begin() {
    if (m_begun)
        return;
    m_begun = true;
    m_limit.start();
    m_pending = 1; // held until every step has started, so that a step finishing at once ends nothing early
    for (const Entry& entry : std::as_const(m_steps)) {
        if (!entry.owner)
            continue;
        auto* watcher = new QFutureWatcher<void>(this);
        // Connected before setFuture(), so that the end of an already completed future is not
        // missed.
        connect(watcher, &QFutureWatcher<void>::finished, this, &Shutdown::stepFinished);
        connect(watcher, &QFutureWatcher<void>::finished, watcher, &QObject::deleteLater);
        ++m_pending;
        watcher->setFuture(entry.step());
    }
    // Gives back the initial hold: two steps raise m_pending from 1 to 3, and it reaches 0 after
    // both; without steps it ends here.
    stepFinished();
}

void Shutdown::stepFinished() {
    if (--m_pending == 0)
        finish();
}

void Shutdown::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_limit.stop();
    emit finished();
}

} // namespace merovox
