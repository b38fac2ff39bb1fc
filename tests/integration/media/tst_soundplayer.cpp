// Ringtone playback heard on a null sink's monitor.

#include "loopbackcall.h"
#include "tonemeter.h"
#include "wavfile.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <media/soundplayer.h>

using namespace merovox::media;
using namespace merovox::media::testing;

namespace {

// The file is written at this frequency and the meters listen for it, so a change here reaches
// both sides of the test.
constexpr double Ring = 660;

} // namespace

class SoundPlayerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void playsOnceAndReportsTheEnd_data();
    void playsOnceAndReportsTheEnd();
    void loopsUntilStoppedAndStopsAtOnce();
    void followsTheOutputWhilePlaying();
    void stopsAtAnyMomentOfItsStart_data();
    void stopsAtAnyMomentOfItsStart();
    void missingFileIsRefused();

private:
    // Two sinks let a meter on one tell whether the sound has moved to the other. They are made
    // once and serve the whole run.
    std::unique_ptr<NullSink> m_headset;
    std::unique_ptr<NullSink> m_speaker;
    QTemporaryDir m_dir;
    QString m_wav;
    QString m_mp3;
};

void SoundPlayerTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_headset =
        std::make_unique<NullSink>(QStringLiteral("merovox_ring_headset"), QStringLiteral("Ring-Headset"));
    m_speaker =
        std::make_unique<NullSink>(QStringLiteral("merovox_ring_speaker"), QStringLiteral("Ring-Speaker"));
    m_wav = m_dir.filePath(QStringLiteral("ring.wav"));
    QVERIFY(writeToneWav(m_wav, Ring, 1.0));
    m_mp3 = m_dir.filePath(QStringLiteral("ring.mp3"));
    // Without sox no MP3 is made, and the tests find that out by looking for the file, so their
    // mp3 rows are skipped instead of failing.
    if (!QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        QProcess::execute(QStringLiteral("sox"), {m_wav, m_mp3});
}

void SoundPlayerTest::playsOnceAndReportsTheEnd_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("wav") << QStringLiteral("wav");
    QTest::newRow("mp3") << QStringLiteral("mp3");
}

void SoundPlayerTest::playsOnceAndReportsTheEnd() {
    QFETCH(QString, format);
    const QString file = format == QLatin1String("wav") ? m_wav : m_mp3;
    if (!QFile::exists(file))
        QSKIP("sox cannot make an MP3 here");
    // The meter listens before the player starts, because the sound plays once and lasts just a
    // second.
    ToneMeter heard(m_headset->monitor());
    SoundPlayer player;
    player.setAudioOutput(m_headset->name());
    QSignalSpy finished(&player, &SoundPlayer::finished);
    QVERIFY(player.play(file, false));
    QVERIFY(heard.waitForTone(Ring, 5000));
    // QSignalSpy::wait() counts a signal that arrives during the wait, not one already recorded.
    // The tone therefore has to be recognised before the 1 s sound is over.
    QVERIFY(finished.wait(3000));
    QVERIFY(!player.isPlaying());
    QVERIFY(heard.waitForAbsence(Ring, 2000));
    // The sound decoded without libav, whose libraries would stay loaded at a cost of ~30 MB.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    // The map belongs to the whole process, so a library loaded by an earlier test or row would
    // fail this too.
    QVERIFY(!maps.readAll().contains("libgstlibav"));
}

void SoundPlayerTest::loopsUntilStoppedAndStopsAtOnce() {
    ToneMeter heard(m_headset->monitor());
    SoundPlayer player;
    player.setAudioOutput(m_headset->name());
    QSignalSpy finished(&player, &SoundPlayer::finished);
    QVERIFY(player.play(m_wav, true));
    QVERIFY(heard.waitForTone(Ring, 5000));
    // More than twice the sound's length later it is still ringing.
    QTest::qWait(2200);
    // Played once, the sound would have been over after about 1 s. After 2.2 s the tone must still
    // make up more than half of what the meter hears, and the repeats must not have been reported
    // as an end.
    QVERIFY(heard.toneShare(Ring) > 0.5);
    QCOMPARE(finished.size(), 0);
    player.stop();
    QVERIFY(!player.isPlaying());
    QVERIFY(heard.waitForAbsence(Ring, 1000));
}

void SoundPlayerTest::followsTheOutputWhilePlaying() {
    ToneMeter onHeadset(m_headset->monitor());
    ToneMeter onSpeaker(m_speaker->monitor());
    SoundPlayer player;
    player.setAudioOutput(m_speaker->name());
    // The sound loops so that it cannot run out before the switch. The output changes without a
    // second play(), so the running playback itself has to move.
    QVERIFY(player.play(m_wav, true));
    QVERIFY(onSpeaker.waitForTone(Ring, 5000));
    player.setAudioOutput(m_headset->name());
    QVERIFY(onHeadset.waitForTone(Ring, 5000));
    QVERIFY(onSpeaker.waitForAbsence(Ring, 2000));
}

void SoundPlayerTest::stopsAtAnyMomentOfItsStart_data() {
    playsOnceAndReportsTheEnd_data();
}

// A call answered at once stops its ringback while the decoder may still be looking at the file and asking
// the sink what it accepts; stopping at every moment of that start must neither crash nor leave it playing.
void SoundPlayerTest::stopsAtAnyMomentOfItsStart() {
    QFETCH(QString, format);
    const QString file = format == QLatin1String("wav") ? m_wav : m_mp3;
    if (!QFile::exists(file))
        QSKIP("sox cannot make an MP3 here");
    SoundPlayer player;
    player.setAudioOutput(m_headset->name());
    // The wait runs through 0 to 14 ms, ten times each: round 37, for example, stops after 37 % 15
    // = 7 ms. One player serves all 150 rounds, so from the second round on a start also follows
    // directly on a stop.
    for (int round = 0; round < 150; ++round) {
        QVERIFY(player.play(file, true));
        QTest::qWait(round % 15);
        player.stop();
        QVERIFY(!player.isPlaying());
    }
}

void SoundPlayerTest::missingFileIsRefused() {
    SoundPlayer player;
    // The refusal has to come from play() itself, so a caller learns of it without waiting for a
    // signal.
    QVERIFY(!player.play(m_dir.filePath(QStringLiteral("none.wav")), true));
    QVERIFY(!player.isPlaying());
}

QTEST_GUILESS_MAIN(SoundPlayerTest)
#include "tst_soundplayer.moc"
