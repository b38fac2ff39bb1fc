#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <memory>

namespace merovox::media {

// Plays ringtones and the call-waiting tone (WAV or MP3, from a file or a Qt resource) on the chosen output.
class SoundPlayer : public QObject {
    Q_OBJECT

public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // The output device (empty: the system default); a sound that is playing moves at once.
    void setAudioOutput(const QString& deviceId);
    QString audioOutput() const;

    // Replaces whatever is playing. `path` is a file path or a resource (":/..." or "qrc:/...").
    bool play(const QString& path, bool loop);
    // Silences the sound immediately.
    void stop();
    bool isPlaying() const;

signals:
    // A sound played once came to its end.
    void finished();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace merovox::media
