/*
 * Polls a state file and turns its content into link changes. The last reading stays in m_up,
 * which hasLink, look-ups and the timer share.
 */
#include "controllednetwork.h"

#include <QFile>

namespace merovox {

std::unique_ptr<NetworkReachability> ControlledNetwork::fromEnvironment() {
    const QString stateFile = qEnvironmentVariable("MEROVOX_TEST_NETWORK");
    if (stateFile.isEmpty())
        return nullptr;
    return std::make_unique<ControlledNetwork>(stateFile);
}

// The class declares m_stateFile before m_up, so the path is ready when readState() gives m_up its
// first value.
ControlledNetwork::ControlledNetwork(QString stateFile, QObject* parent)
    : NetworkReachability(parent)
    , m_stateFile(std::move(stateFile))
    , m_up(readState()) {
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        const bool up = readState();
        // Listeners hear only flips, not ten readings a second.
        if (up == m_up)
            return;
        m_up = up;
        emit linkChanged(up);
    });
    m_poll.start();
}

void ControlledNetwork::lookUpHost(const QString&, std::function<void(bool found)> done) {
    // Answers later, as a real look-up does.
    QTimer::singleShot(0, this, [this, done = std::move(done)] { done(m_up); });
}

bool ControlledNetwork::readState() const {
    QFile file(m_stateFile);
    // Trimming lets "down" followed by a newline count as down.
    return !file.open(QIODevice::ReadOnly) || file.readAll().trimmed() != "down";
}

} // namespace merovox
