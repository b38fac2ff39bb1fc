#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace merovox {

namespace media {
class SoundPlayer;
}

class Preferences;

// The program's one player for the ringtone, the call-waiting tone and the ringtone preview, so that
// starting one sound always ends the other. It plays on the stored speaker ("deviceIdAudioOutput").
class RingtonePlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program's player is HomeController.ringtonePlayer")

public:
    static constexpr auto DefaultRingtone = "Default Ringtone";

    // The player makes its sound output on first use, so that nothing loads GStreamer before a sound.
    explicit RingtonePlayer(Preferences& preferences, QObject* parent = nullptr);
    // Plays through `output`, which outlives the player.
    RingtonePlayer(Preferences& preferences, media::SoundPlayer& output, QObject* parent = nullptr);
    ~RingtonePlayer() override;

    // "Default Ringtone", then "Ringtone1" to "Ringtone10": the choices, in the order they are offered.
    Q_INVOKABLE static QStringList ringtoneNames();
    // The sound of a ringtone name; none and "Default Ringtone" give the default sound.
    static QString ringtoneFile(const std::optional<QString>& name);
    static QString callWaitingToneFile();

    // Loops the stored ringtone ("ringtones") until stop() or another sound.
    Q_INVOKABLE void playRingtone();
    // Plays the call-waiting tone once.
    Q_INVOKABLE void playCallWaitingTone();
    // Plays the ringtone `name` once; an empty name is the default ringtone.
    Q_INVOKABLE void preview(const QString& name);
    Q_INVOKABLE void stop();
    // Stops the sound only when it is a preview: a ringtone or a waiting tone that replaced it plays on.
    Q_INVOKABLE void stopPreview();

signals:
    // A sound played once came to its end, or could not be played to the end.
    void finished();
    // The preview is over: it came to its end, could not be played, was stopped, or a ringtone or a waiting
    // tone took its place.
    void previewEnded();

private:
    enum class Sound { None, Ringtone, WaitingTone, Preview };

    void play(Sound sound, const QString& file, bool loop);
    media::SoundPlayer& output();
    void onFinished();
    // The sound now playing is `next`; a preview it replaces has ended.
    void becomes(Sound next);

    Preferences& m_preferences;
    std::unique_ptr<media::SoundPlayer> m_ownOutput;
    media::SoundPlayer* m_output = nullptr;
    Sound m_sound = Sound::None;
};

} // namespace merovox
