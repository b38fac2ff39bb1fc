/*
 * Holds the connection and do-not-disturb states together and emits one changed() when either
 * differs from before.
 */
#include "connectionindicator.h"

#include "core/preferences.h"

namespace merovox {

ConnectionIndicator::ConnectionIndicator(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences) {}

ConnectionIndicator& ConnectionIndicator::instance() {
    static ConnectionIndicator indicator(Preferences::instance());
    return indicator;
}

void ConnectionIndicator::setConnection(bool connected) {
    // Read afresh on every call, with an unset preference counting as off; reloadDnd() relies on
    // this when it passes the connection state unchanged.
    const bool dnd = m_preferences.getDND().value_or(false);
    if (dnd == m_dnd && connected == m_connected)
        return;
    m_dnd = dnd;
    m_connected = connected;
    emit changed();
}

void ConnectionIndicator::reloadDnd() {
    setConnection(m_connected);
}

} // namespace merovox
