/*
 * Holds the page's switches and ringtone between Preferences and QML. open() loads the switches
 * through the same setters the page uses; a setter drops an unchanged value, otherwise it updates
 * the member, stores it and then signals. m_previewing records whether this page started the
 * sound, and is cleared by stopPreview() or by the player's previewEnded.
 */
#include "calloptions.h"

#include "core/preferences.h"
#include "phone/ringtoneplayer.h"

namespace merovox {

CallOptions::CallOptions(QObject* parent)
    : CallOptions(Preferences::instance(), parent) {}

CallOptions::CallOptions(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences) {}

CallOptions::~CallOptions() {
    stopPreview();
}

void CallOptions::open() {
    setCallWaiting(m_preferences.callWaiting().value_or(true));
    setDnd(m_preferences.getDND().value_or(false));
    m_ringtone = m_preferences.ringtone();
    emit ringtoneChanged();
}

void CallOptions::setCallWaiting(bool on) {
    if (m_callWaiting == on)
        return;
    m_callWaiting = on;
    m_preferences.setCallWaiting(on);
    emit callWaitingChanged();
}

void CallOptions::setDnd(bool on) {
    if (m_dnd == on)
        return;
    m_dnd = on;
    m_preferences.setDND(on);
    emit dndChanged();
}

QStringList CallOptions::ringtoneNames() const {
    return RingtonePlayer::ringtoneNames();
}

QString CallOptions::ringtone() const {
    return m_ringtone.value_or(QString::fromLatin1(RingtonePlayer::DefaultRingtone));
}

void CallOptions::chooseRingtone(const QString& name) {
    stopPreview();
    m_ringtone = name;
    emit ringtoneChanged();
    m_preferences.setRingtone(name);
}

void CallOptions::togglePreview() {
    if (m_previewing) {
        stopPreview();
        return;
    }
    if (!m_player)
        return;
    // Set before the player is called, so that a previewEnded sent from within preview() clears
    // the flag instead of being overwritten.
    setPreviewing(true);
    m_player->preview(ringtone());
}

void CallOptions::setPlayer(RingtonePlayer* player) {
    if (m_player == player)
        return;
    // Has to come while m_player is still the old player; after the change the stop would reach
    // the new one.
    stopPreview();
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player)
        connect(m_player, &RingtonePlayer::previewEnded, this, [this] { setPreviewing(false); });
    emit playerChanged();
}

void CallOptions::setPreviewing(bool previewing) {
    if (m_previewing == previewing)
        return;
    m_previewing = previewing;
    emit previewingChanged();
}

// Only the page's own preview is stopped: the same player may be ringing for a call.
void CallOptions::stopPreview() {
    if (!m_previewing)
        return;
    // The QPointer turns null when the player is destroyed; the flag is cleared all the same.
    if (m_player)
        m_player->stopPreview();
    setPreviewing(false);
}

} // namespace merovox
