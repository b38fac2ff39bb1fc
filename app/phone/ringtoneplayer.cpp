/*
 * Resolves a ringtone choice to a bundled sound and plays it through one SoundPlayer, so a new
 * sound takes the place of the last. m_sound records what is playing and decides when previewEnded
 * is emitted; becomes() makes that change, except where a preview starts. The output is either
 * handed in or made on first use, and its finished signal comes back through onFinished().
 */
#include "ringtoneplayer.h"

#include "core/preferences.h"

#include <media/soundplayer.h>

namespace merovox {

RingtonePlayer::RingtonePlayer(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences) {}

RingtonePlayer::RingtonePlayer(Preferences& preferences, media::SoundPlayer& output, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_output(&output) {
    connect(m_output, &media::SoundPlayer::finished, this, &RingtonePlayer::onFinished);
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
    // The name serves as the file's base name: "Ringtone3" gives ":/sounds/Ringtone3.wav".
    return QStringLiteral(":/sounds/") + *name + QStringLiteral(".wav");
}

QString RingtonePlayer::callWaitingToneFile() {
    return QStringLiteral(":/sounds/call_wait.mp3");
}

void RingtonePlayer::playRingtone() {
    play(Sound::Ringtone, ringtoneFile(m_preferences.ringtone()), true);
}

void RingtonePlayer::playCallWaitingTone() {
    play(Sound::WaitingTone, callWaitingToneFile(), false);
}

void RingtonePlayer::preview(const QString& name) {
    play(Sound::Preview, ringtoneFile(name.isEmpty() ? std::nullopt : std::optional(name)), false);
}

void RingtonePlayer::stop() {
    // Without an output nothing has been played yet, so stopping does not create one.
    if (m_output)
        m_output->stop();
    becomes(Sound::None);
}

void RingtonePlayer::stopPreview() {
    if (m_sound == Sound::Preview)
        stop();
}

void RingtonePlayer::play(Sound kind, const QString& file, bool loop) {
    media::SoundPlayer& sound = output();
    // A preview that follows a preview skips becomes(), so previewEnded is not emitted just as the
    // new one starts.
    if (kind != Sound::Preview)
        becomes(kind);
    m_sound = kind;
    const QVariant speaker =
        m_preferences.getAudioOutput().value(QString(PreferenceKey::deviceIdAudioOutput));
    sound.setAudioOutput(speaker.isNull() ? QString() : speaker.toString());
    // A sound that cannot be played ends at once, as far as the listeners know.
    if (!sound.play(file, loop)) {
        // A failed preview emits previewEnded here and then finished; a failed looping ringtone
        // emits no finished, which is for sounds played once.
        becomes(Sound::None);
        if (!loop)
            emit finished();
    }
}

void RingtonePlayer::becomes(Sound next) {
    // The old value is read before it is overwritten, and the signal comes last, so a listener
    // that calls back in finds the new state.
    const bool previewEnds = m_sound == Sound::Preview;
    m_sound = next;
    if (previewEnds)
        emit previewEnded();
}

media::SoundPlayer& RingtonePlayer::output() {
    if (!m_output) {
        m_ownOutput = std::make_unique<media::SoundPlayer>();
        m_output = m_ownOutput.get();
        connect(m_output, &media::SoundPlayer::finished, this, &RingtonePlayer::onFinished);
    }
    return *m_output;
}

void RingtonePlayer::onFinished() {
    becomes(Sound::None);
    emit finished();
}

} // namespace merovox
