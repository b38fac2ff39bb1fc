#pragma once

#include <QObject>

class QSocketNotifier;

namespace merovox {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the event loop, so that the program closes its
// window and ends normally instead of being cut off. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace merovox
