#pragma once

#include "networkreachability.h"

#include <chrono>

namespace merovox {

// The network state from QNetworkInformation (NetworkManager where it runs, otherwise GLib's netlink
// monitor) and look-ups through QHostInfo, cut off after `lookUpLimit`. Without a backend the link counts
// as up and never changes.
class SystemNetwork final : public NetworkReachability {
    Q_OBJECT

public:
    explicit SystemNetwork(std::chrono::milliseconds lookUpLimit = std::chrono::seconds(10),
                           QObject* parent = nullptr);

    bool hasLink() const override;
    void lookUpHost(const QString& host, std::function<void(bool found)> done) override;

private:
    std::chrono::milliseconds m_lookUpLimit;
    bool m_hasLink = true;
};

} // namespace merovox
