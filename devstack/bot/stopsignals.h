#pragma once

#include <QObject>

class QSocketNotifier;

namespace merovox::bot {

// SIGTERM and SIGINT as a Qt signal on the event loop (signalfd), so that the bot can end its calls and
// un-register before it exits.
class StopSignals final : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace merovox::bot
