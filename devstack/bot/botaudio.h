#pragma once

#include <QList>
#include <QString>

namespace merovox::bot {

// The bot's own sound devices on the PulseAudio server, so that several bots run side by side without
// hearing each other: a null sink whose monitor becomes the bot's microphone. An echo bot plays its calls
// into that sink and so sends back what it hears; a tone bot has a sine generator play into it and its calls
// play into a second, silent sink. The devices go away with the object.
class BotAudio {
public:
    enum class Mode { Echo, Tone };

    ~BotAudio();

    // False when the sound server refused a device (the error says which).
    bool create(Mode mode, int toneFrequency, QString* error);

    QString microphone() const { return m_microphone; }
    // The sink the calls play into.
    QString speaker() const { return m_speaker; }

private:
    bool loadNullSink(const QString& name, QString* error);
    bool load(const QStringList& arguments, QString* error);

    QList<int> m_modules; // unloaded in reverse order
    QString m_microphone;
    QString m_speaker;
};

} // namespace merovox::bot
