#pragma once

#include <QtCore/QString>
#include <memory>
#include <vector>

namespace merovox::media::testing {

// Records a PulseAudio source (a null sink's monitor is where a call's audio ends up) and tells what it
// heard lately (within the last ten seconds).
class ToneMeter {
public:
    static constexpr int SampleRate = 16000;

    explicit ToneMeter(const QString& source);
    ~ToneMeter();

    // Share of the last `windowMs` of audio at `frequency`, 0 when that much was not recorded yet.
    double toneShare(double frequency, int windowMs = 100) const;
    double level(int windowMs = 100) const;
    // True once `frequency` has been heard (share above 0.5 over 100 ms) within `timeoutMs`.
    bool waitForTone(double frequency, int timeoutMs = 5000) const;
    // True once the source stayed quiet at `frequency` for 300 ms within `timeoutMs`.
    bool waitForAbsence(double frequency, int timeoutMs = 5000) const;
    // True once the meter has recorded `ms` of audio (silence included) within `timeoutMs`.
    bool waitUntilRecording(int ms = 200, int timeoutMs = 5000) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace merovox::media::testing
