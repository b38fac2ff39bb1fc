#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>

// What the loopback admin endpoint offers to tests: faults injected into the next answers, and a log of
// what the service received.
namespace merovox::accountservice {

struct Fault {
    QString method; // empty: any method
    QString path;   // exact request path
    int status = 0; // 0: answer normally after the delay
    QByteArray body;
    QByteArray contentType; // defaults to JSON
    int delayMs = 0;
    int times = 1;

    static std::optional<Fault> fromJson(const QJsonObject& object);
};

class FaultPlan {
public:
    void add(const Fault& fault);
    void clear();
    std::optional<Fault> take(const QString& method, const QString& path);

    // Sleeps for the given time, or less when the service stops. Returns false when it stopped.
    bool delay(int milliseconds);
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    QList<Fault> m_faults;
};

class RequestLog {
public:
    void record(QJsonObject request);
    QJsonArray all();
    void clear();

private:
    std::mutex m_mutex;
    QJsonArray m_requests;
};

} // namespace merovox::accountservice
