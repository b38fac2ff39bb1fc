#include "connectionindicator.h"

#include "core/initsharedpreferences.h"

namespace merovox {

ConnectionIndicator::ConnectionIndicator(InitSharedPreferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences) {}

ConnectionIndicator& ConnectionIndicator::instance() {
    static ConnectionIndicator indicator(InitSharedPreferences::init());
    return indicator;
}

void ConnectionIndicator::setConnection(bool connected) {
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
