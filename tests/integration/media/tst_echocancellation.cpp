// B sits at a laptop: B's speaker plays into B's microphone. With echo cancellation B sends back little of
// what it plays, and A does not hear itself; without it A does.

#include "loopbackcall.h"
#include "tonemeter.h"

#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace merovox::media;
using namespace merovox::media::testing;

namespace {

// Speech-like sound (pink noise) played into a sink for as long as it lives: a tone is too easy to cancel.
class Talker {
public:
    explicit Talker(const NullSink& mouth) {
        m_process.start(QStringLiteral("gst-launch-1.0"),
                        {QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                         QStringLiteral("wave=pink-noise"), QStringLiteral("volume=0.3"), QStringLiteral("!"),
                         QStringLiteral("pulsesink"), QStringLiteral("device=") + mouth.name()});
    }
    ~Talker() {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

QVariantMap exactly(const QString& deviceId) {
    return {{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", deviceId}}}}}};
}

} // namespace

class EchoCancellationTest : public QObject {
    Q_OBJECT

private slots:
    void farEndSendsBackLittleOfWhatItPlays_data();
    void farEndSendsBackLittleOfWhatItPlays();
};

void EchoCancellationTest::farEndSendsBackLittleOfWhatItPlays_data() {
    QTest::addColumn<bool>("cancelling");
    QTest::newRow("echo cancellation on") << true;
    QTest::newRow("echo cancellation off") << false;
}

void EchoCancellationTest::farEndSendsBackLittleOfWhatItPlays() {
    QFETCH(bool, cancelling);

    NullSink mouthA(QStringLiteral("merovox_echo_mouth"), QStringLiteral("Echo-Mouth"));
    NullSink earsA(QStringLiteral("merovox_echo_ears"), QStringLiteral("Echo-Ears"));
    NullSink room(QStringLiteral("merovox_echo_room"), QStringLiteral("Echo-Room"));
    RemappedSource microphoneA(mouthA.monitor(), mouthA.name() + QStringLiteral("_mic"));
    RemappedSource microphoneB(room.monitor(), room.name() + QStringLiteral("_mic"));
    QVERIFY(microphoneA.loaded() && microphoneB.loaded());
    Talker talker(mouthA);

    // A wears a headset: nothing to cancel on its side.
    MediaSettings headset = loopbackSettings();
    headset.echoCancellation = false;
    MediaSettings laptop = loopbackSettings();
    laptop.echoCancellation = cancelling;
    MediaEngine engineA(headset);
    MediaEngine engineB(laptop);
    QTRY_VERIFY(engineA.getUserMedia(exactly(microphoneA.name())));
    QTRY_VERIFY(engineB.getUserMedia(exactly(microphoneB.name())));
    QTRY_VERIFY(engineA.selectAudioOutput(earsA.name()));
    QTRY_VERIFY(engineB.selectAudioOutput(room.name()));

    ToneMeter heardByA(earsA.monitor());
    ToneMeter playedInRoom(room.monitor());
    auto a = engineA.createPeerConnection();
    auto b = engineB.createPeerConnection();
    QVERIFY(negotiate(*a, *b));
    QTRY_VERIFY(playedInRoom.level() > 0.005);

    // The canceller learns the room within about ten seconds. After that what it takes off still wavers, by
    // several dB for a second or two at a time, so the typical share is the median of a few windows.
    QTest::qWait(9000);
    std::vector<double> shares;
    for (int window = 0; window < 5; ++window) {
        QTest::qWait(2000);
        const double played = playedInRoom.level(2000);
        const double cameBack = heardByA.level(2000);
        qInfo("played in the room %.4f, came back to A %.4f (%.1f dB)", played, cameBack,
              20 * std::log10(cameBack / played));
        shares.push_back(cameBack / played);
    }
    std::nth_element(shares.begin(), shares.begin() + 2, shares.end());
    const double cameBackShare = shares[2];
    qInfo("median: %.1f dB", 20 * std::log10(cameBackShare));
    if (cancelling)
        QVERIFY2(cameBackShare < 1 / 2.5, "A hears itself come back");
    else
        QVERIFY2(cameBackShare > 1 / 2.0, "without cancelling, A should hear itself come back");
}

QTEST_GUILESS_MAIN(EchoCancellationTest)
#include "tst_echocancellation.moc"
