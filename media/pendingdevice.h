#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <mutex>
#include <optional>
#include <utility>

namespace merovox::media {

// A device choice handed from the thread that makes it to the streaming thread that acts on it.
class PendingDevice {
public:
    void request(const QString& deviceId) {
        std::lock_guard lock(m_mutex);
        m_requested = deviceId.toUtf8();
    }
    // The device asked for since the last take, if any.
    std::optional<QByteArray> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_requested, std::nullopt);
    }

private:
    std::mutex m_mutex;
    std::optional<QByteArray> m_requested;
};

} // namespace merovox::media
