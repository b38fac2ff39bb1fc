#pragma once

#include <QList>
#include <QProcess>
#include <QString>

namespace merovox::bot {

// The bot's own sound devices on the PulseAudio server, so that several bots run side by side without
// hearing each other: a null sink whose monitor becomes the bot's microphone. An echo bot plays its calls
// into that sink and so sends back what it hears; a tone bot has a sine generator play into it and its calls
// play into a second, silent sink. The devices go away with the object.
//
// A null sink that nobody asks for low latency renders up to 2 s ahead in one block, and keeps that lead
// when a call's streams join, so the first call would hear its microphone that late, and its playback would
// queue up that much. A quiet reader keeps the microphone's sink rendering in short blocks from the start,
// as a sound card does.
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
    bool keepRenderingInShortBlocks(const QString& sink, QString* error);

    QProcess m_reader;
    QList<int> m_modules; // unloaded in reverse order
    QString m_microphone;
    QString m_speaker;
};

} // namespace merovox::bot
