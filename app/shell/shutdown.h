#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace merovox {

// The way out of the program: "Exit " in the tray, closing the window through the system, a termination
// signal. Whoever holds something the far ends must hear about (live calls, the registration) adds a step
// that starts ending it and finishes its future when done; the program ends once every step has finished
// or the time limit has passed, whichever comes first, so that leaving stays prompt.
class Shutdown : public QObject {
    Q_OBJECT

public:
    using Step = std::function<QFuture<void>()>;
    static constexpr std::chrono::milliseconds kTimeLimit{1000};

    // The process's one sequence, with kTimeLimit.
    static Shutdown& instance();

    explicit Shutdown(std::chrono::milliseconds timeLimit, QObject* parent = nullptr);

    // `step` is taken while `owner` lives.
    void addStep(QObject* owner, Step step);

    // Runs every step once; later calls while it runs, or after it, change nothing.
    void begin();
    bool hasBegun() const { return m_begun; }

signals:
    // Every step has finished, or the time limit has passed: the program may end now.
    void finished();

private:
    struct Entry {
        QPointer<QObject> owner;
        Step step;
    };

    void stepFinished();
    void finish();

    QList<Entry> m_steps;
    QTimer m_limit;
    int m_pending = 0;
    bool m_begun = false;
    bool m_finished = false;
};

} // namespace merovox
