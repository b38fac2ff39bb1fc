#include "ringtoneplayer.h"

#include "core/initsharedpreferences.h"

#include <media/soundplayer.h>

namespace merovox {

RingtonePlayer::RingtonePlayer(InitSharedPreferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences) {}

RingtonePlayer::RingtonePlayer(InitSharedPreferences& preferences, media::SoundPlayer& output,
                               QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_output(&output) {
    connect(m_output, &media::SoundPlayer::finished, this, &RingtonePlayer::finished);
}

RingtonePlayer::~RingtonePlayer() = default;

QStringList RingtonePlayer::ringtoneNames() {
    QStringList names{QString::fromLatin1(DefaultRingtone)};
    for (int number = 1; number <= 10; ++number)
        names.append(QStringLiteral("Ringtone") + QString::number(number));
    return names;
}

QString RingtonePlayer::ringtoneFile(const std::optional<QString>& name) {
    if (!name || *name == QLatin1String(DefaultRingtone))
        return QStringLiteral(":/sounds/file_example_MP3_700KB.mp3");
    return QStringLiteral(":/sounds/") + *name + QStringLiteral(".wav");
}

QString RingtonePlayer::callWaitingToneFile() {
    return QStringLiteral(":/sounds/call_wait.mp3");
}

void RingtonePlayer::playRingtone() {
    play(ringtoneFile(m_preferences.getcuruntringtones()), true);
}

void RingtonePlayer::playCallWaitingTone() {
    play(callWaitingToneFile(), false);
}

void RingtonePlayer::preview(const QString& name) {
    play(ringtoneFile(name.isEmpty() ? std::nullopt : std::optional(name)), false);
}

void RingtonePlayer::stop() {
    if (m_output)
        m_output->stop();
}

void RingtonePlayer::play(const QString& file, bool loop) {
    media::SoundPlayer& sound = output();
    const QVariant speaker =
        m_preferences.getAudioOutput().value(QString(PreferenceKey::deviceIdAudioOutput));
    sound.setAudioOutput(speaker.isNull() ? QString() : speaker.toString());
    // A sound that cannot be played ends at once, as far as the listeners know.
    if (!sound.play(file, loop) && !loop)
        emit finished();
}

media::SoundPlayer& RingtonePlayer::output() {
    if (!m_output) {
        m_ownOutput = std::make_unique<media::SoundPlayer>();
        m_output = m_ownOutput.get();
        connect(m_output, &media::SoundPlayer::finished, this, &RingtonePlayer::finished);
    }
    return *m_output;
}

} // namespace merovox
