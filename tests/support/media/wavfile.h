#pragma once

#include <QtCore/QString>

namespace merovox::media::testing {

// Writes a mono 16-bit 16 kHz WAV file of a sine tone; false when the file cannot be written.
bool writeToneWav(const QString& path, double frequency, double seconds);

// The share of the last `seconds` of a 16-bit PCM WAV file (its first channel) at `frequency`, as toneShare
// measures it; 0 when the file cannot be read.
double wavToneShare(const QString& path, double frequency, double seconds);

} // namespace merovox::media::testing
