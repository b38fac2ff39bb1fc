#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <utility>

namespace merovox {

// Runs `next(finished)` once `future` has finished (with a result or an exception), unless `guard` has been
// destroyed by then; `next` runs on the thread that finishes the future. Qt 6.4's then(context, …) insists
// that its context still lives when the future finishes, and answers from a server or a credential store
// may well arrive after whoever asked has gone.
template <typename T, typename Next> void whenFinished(QFuture<T> future, QObject* guard, Next next) {
    future.then([guard = QPointer<QObject>(guard), next = std::move(next)](QFuture<T> finished) mutable {
        if (guard)
            next(finished);
    });
}

} // namespace merovox
