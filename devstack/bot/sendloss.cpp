/*
 * Drops a random share of packets: setPercent() and the filters handed out share one atomic, so a
 * new share reaches them at once.
 */
#include "sendloss.h"

#include <QRandomGenerator>
#include <algorithm>
#include <atomic>

namespace merovox::bot {

struct SendLoss::Share {
    std::atomic<int> percent = 0;
};

SendLoss::SendLoss()
    : m_share(std::make_shared<Share>()) {}

void SendLoss::setPercent(int percent) {
    m_share->percent.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
}

std::function<bool()> SendLoss::filter() const {
    return [share = m_share] {
        const int percent = share->percent.load(std::memory_order_relaxed);
        // True lets the packet pass: at 30, draws of 0 to 29 drop it and 30 to 99 keep it.
        return percent == 0 || int(QRandomGenerator::global()->bounded(100)) >= percent;
    };
}

} // namespace merovox::bot
