/*
 * Writes a sine tone as a mono 16-bit PCM WAV file, header first, then the samples, all numbers
 * little-endian.
 */
#include "wavfile.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <cmath>
#include <numbers>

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

} // namespace merovox::media::testing
