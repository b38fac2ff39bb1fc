#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace merovox {

// What the program asks of the operating system's network state: whether any link is up, when that
// changes, and a host-name look-up. The system's form is SystemNetwork; tests drive their own.
class NetworkReachability : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool hasLink() const = 0;
    // `done(true)` when the name resolved to at least one address whose first one is not empty; false when
    // it resolved to nothing, no resolver answered, or the look-up took too long.
    virtual void lookUpHost(const QString& host, std::function<void(bool found)> done) = 0;

signals:
    void linkChanged(bool up);
};

} // namespace merovox
