#pragma once

#include <functional>
#include <memory>

namespace merovox::bot {

// A lossy network path for the bot's outgoing audio: a packet filter for the media engine that drops, at
// random, the share in percent last set (0-100). The filter holds its own state, so it stays usable for as long
// as the engine keeps it.
class SendLoss {
public:
    SendLoss();

    void setPercent(int percent);
    std::function<bool()> filter() const;

private:
    struct Share;
    std::shared_ptr<Share> m_share;
};

} // namespace merovox::bot
