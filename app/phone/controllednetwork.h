#pragma once

#include "networkreachability.h"

#include <QTimer>
#include <memory>

namespace merovox {

// The network state as an end-to-end test sets it (test builds only): the file named by MEROVOX_TEST_NETWORK
// holds "down" while the network is gone; anything else, or no file, is a link with internet. The file is
// read ten times a second; a look-up finds its host while the link is up.
class ControlledNetwork final : public NetworkReachability {
    Q_OBJECT

public:
    // None when MEROVOX_TEST_NETWORK is not set.
    static std::unique_ptr<NetworkReachability> fromEnvironment();

    explicit ControlledNetwork(QString stateFile, QObject* parent = nullptr);

    bool hasLink() const override { return m_up; }
    void lookUpHost(const QString& host, std::function<void(bool found)> done) override;

private:
    bool readState() const;

    QString m_stateFile;
    bool m_up;
    QTimer m_poll;
};

} // namespace merovox
