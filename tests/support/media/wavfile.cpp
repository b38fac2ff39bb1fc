#include "wavfile.h"

#include "goertzel.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <cmath>
#include <numbers>
#include <vector>

namespace merovox::media::testing {

bool writeToneWav(const QString& path, double frequency, double seconds) {
    constexpr quint32 rate = 16000;
    const auto samples = quint32(rate * seconds);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // This size leaves out the first 8 bytes of the file: one second has 16000 samples, so 32000
    // bytes of data and 32036 here.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << rate * 2 << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << samples * 2;
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(8000 * std::sin(2 * std::numbers::pi * frequency * i / rate));
    return out.status() == QDataStream::Ok;
}

double wavToneShare(const QString& path, double frequency, double seconds) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray data = file.readAll();
    const auto le16 = [&data](qsizetype i) { return qint16(quint8(data[i]) | quint8(data[i + 1]) << 8); };
    const auto le32 = [&le16](qsizetype i) { return quint32(quint16(le16(i))) | quint32(quint16(le16(i + 2))) << 16; };
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return 0;
    // Walk the chunks: "fmt " says the layout, "data" holds the samples (a writer may add others).
    int channels = 0;
    int rate = 0;
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const QByteArray id = data.mid(at, 4);
        const qsizetype size = le32(at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= data.size()) {
            channels = le16(body + 2);
            rate = int(le32(body + 4));
        } else if (id == "data" && channels > 0 && rate > 0) {
            // A file still being written may not have its size yet: read what is there.
            const qsizetype end = size > 0 ? std::min(data.size(), body + size) : data.size();
            std::vector<float> samples;
            for (qsizetype i = body; i + 2 * channels <= end; i += 2 * channels)
                samples.push_back(float(le16(i)) / 32768.0f);
            const size_t wanted = std::min(samples.size(), size_t(seconds * rate));
            return toneShare(std::span<const float>(samples).last(wanted), rate, frequency);
        }
        at = body + size + (size & 1);
    }
    return 0;
}

} // namespace merovox::media::testing
