/*
 * Gives each scheduled callback its own single-shot QTimer, found by id in m_timers until it fires
 * or is cancelled.
 */
#include "qtclock.h"

#include <QTimer>

namespace merovox::telephony {

QtClock::QtClock(QObject* parent)
    : QObject(parent) {
    m_elapsed.start();
}

QtClock::~QtClock() {
    for (auto& [id, timer] : m_timers)
        delete timer;
}

Clock::TimerId QtClock::schedule(qint64 delayMs, std::function<void()> callback) {
    const TimerId id = m_nextId++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, callback = std::move(callback)] {
        auto found = m_timers.find(id);
        if (found == m_timers.end())
            return;
        // Deleted later because this lambda, and the callback in it, belong to the timer's
        // connection. The entry goes before the call, so cancelling the same id from the callback
        // does nothing.
        found->second->deleteLater();
        m_timers.erase(found);
        callback();
    });
    m_timers.emplace(id, timer);
    // QTimer takes an int: negative delays become 0, and those above 2147483647 ms (about 24.8
    // days) are cut to that.
    timer->start(int(qBound(qint64(0), delayMs, qint64(std::numeric_limits<int>::max()))));
    return id;
}

void QtClock::cancel(TimerId id) {
    auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    found->second->stop();
    found->second->deleteLater();
    m_timers.erase(found);
}

} // namespace merovox::telephony
