/*
 * Reads the call's statistics on a timer and keeps the latest figures, from which the level, name
 * and details texts are made on demand. read() requests the statistics, and take() compares their
 * packet counts with the previous reading. setCall() starts the counts over, while setActive()
 * only runs or halts the timer.
 */
#include "callqualitymeter.h"

#include <algorithm>
#include <sipua/call.h>

namespace merovox {

CallQualityMeter::CallQualityMeter(QObject* parent)
    : QObject(parent) {
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CallQualityMeter::read);
}

QObject* CallQualityMeter::callObject() const {
    return m_call.data();
}

void CallQualityMeter::setCall(QObject* call) {
    auto* sipCall = qobject_cast<sipua::Call*>(call);
    if (sipCall == m_call)
        return;
    m_call = sipCall;
    m_lostBefore = 0;
    m_receivedBefore = 0;
    m_figures.reset();
    emit callChanged();
    emit ratingChanged();
}

void CallQualityMeter::setActive(bool active) {
    if (active == m_timer.isActive())
        return;
    if (active)
        m_timer.start();
    else
        m_timer.stop();
    emit activeChanged();
}

QString CallQualityMeter::level() const {
    return m_figures ? callQualityWord(callQualityLevel(*m_figures)) : QString();
}

QString CallQualityMeter::accessibleName() const {
    return m_figures ? callQualityName(callQualityLevel(*m_figures), *m_figures) : QString();
}

QString CallQualityMeter::details() const {
    return m_figures ? callQualityDetails(*m_figures) : QString();
}

void CallQualityMeter::read() {
    if (!m_call)
        return;
    // The answer may arrive after the meter is gone, so the callback holds a guarded pointer.
    m_call->getStats([guard = QPointer<CallQualityMeter>(this)](const sipua::CallStats& stats) {
        if (guard)
            guard->take(stats);
    });
}

void CallQualityMeter::take(const sipua::CallStats& stats) {
    // Each interval against the reading before it; a count that fell (duplicates) means nothing lost.
    const qint64 lostNow = stats.packetsLost.value_or(m_lostBefore);
    // Never below the previous count, so the unsigned subtraction cannot wrap.
    const quint64 receivedNow = std::max(stats.packetsReceived.value_or(m_receivedBefore), m_receivedBefore);
    const qint64 lost = std::max<qint64>(0, lostNow - m_lostBefore);
    const quint64 received = receivedNow - m_receivedBefore;
    m_lostBefore = lostNow;
    m_receivedBefore = receivedNow;
    // The counts have already moved on, so this interval's loss is not added to the next one; the
    // earlier figures stay.
    if (!stats.roundTripTimeMs)
        return;
    CallQualityFigures figures;
    figures.roundTripMs = *stats.roundTripTimeMs;
    figures.jitterMs = stats.jitterMs.value_or(0);
    // With 3 lost and 97 received since the last reading this gives 3 %; with no packets it gives
    // 0 instead of dividing by zero.
    figures.lossPercent = lost + received > 0 ? 100.0 * double(lost) / double(lost + received) : 0;
    m_figures = figures;
    emit ratingChanged();
}

} // namespace merovox
