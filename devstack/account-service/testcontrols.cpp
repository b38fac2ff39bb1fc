/*
 * Keeps the faults that tests inject and the requests the service received, for use from several
 * threads. Fault::fromJson checks one fault description, FaultPlan holds faults in the order they
 * were added, and take() hands out the first match and uses up one of its turns. FaultPlan and
 * RequestLog each guard their state with a mutex of their own.
 */
#include "testcontrols.h"

#include <chrono>

namespace merovox::accountservice {

std::optional<Fault> Fault::fromJson(const QJsonObject& object) {
    if (!object.value(QLatin1String("path")).isString())
        return std::nullopt;
    Fault fault;
    fault.method = object.value(QLatin1String("method")).toString().toUpper();
    fault.path = object.value(QLatin1String("path")).toString();
    fault.status = object.value(QLatin1String("status")).toInt();
    fault.body = object.value(QLatin1String("body")).toString().toUtf8();
    fault.contentType = object.value(QLatin1String("content_type")).toString().toUtf8();
    fault.delayMs = object.value(QLatin1String("delay_ms")).toInt();
    fault.times = object.value(QLatin1String("times")).toInt(1);
    if (fault.contentType.isEmpty())
        fault.contentType = "application/json";
    // Status 0 passes because it asks for the normal answer.
    if (fault.times < 1 || fault.delayMs < 0 ||
        (fault.status != 0 && (fault.status < 100 || fault.status > 599)))
        return std::nullopt;
    return fault;
}

void FaultPlan::add(const Fault& fault) {
    std::lock_guard lock(m_mutex);
    m_faults.append(fault);
}

void FaultPlan::clear() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultPlan::take(const QString& method, const QString& path) {
    std::lock_guard lock(m_mutex);
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault& fault = m_faults[i];
        // The comparison is case-sensitive and fromJson stores upper case, so callers pass "GET",
        // not "get".
        if (fault.path != path || (!fault.method.isEmpty() && fault.method != method))
            continue;
        // Copied first, because removeAt ends the entry behind the reference. With times 2, the
        // first take leaves 1 and the second removes the entry.
        const Fault taken = fault;
        if (--fault.times == 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

bool FaultPlan::delay(int milliseconds) {
    std::unique_lock lock(m_mutex);
    // The wait releases the mutex, so add and take go on meanwhile. After stop() the predicate
    // already holds and a delay returns false at once.
    return !m_stopped.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stopping; });
}

void FaultPlan::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
}

void RequestLog::record(QJsonObject request) {
    std::lock_guard lock(m_mutex);
    m_requests.append(request);
}

QJsonArray RequestLog::all() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void RequestLog::clear() {
    std::lock_guard lock(m_mutex);
    m_requests = QJsonArray();
}

} // namespace merovox::accountservice
