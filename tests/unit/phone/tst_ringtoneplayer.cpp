// The one ringtone player: which sound each ringtone name plays, that every name has its sound in the
// resources, and that sounds play on the stored speaker, looping only for the ringtone.

#include "core/preferences.h"
#include "scratchpreferences.h"
#include "phone/ringtoneplayer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <media/soundplayer.h>
#include <memory>

using namespace merovox;

// QFETCH and the data table pass values through QVariant, so this optional type has to be known as
// a metatype before it can be a column.
Q_DECLARE_METATYPE(std::optional<QString>)

class RingtonePlayerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Preferences> m_preferences;
    // The tests look at this object directly to see what the player did: it is the same sound
    // player that RingtonePlayer is built on.
    std::unique_ptr<media::SoundPlayer> m_sound;
    std::unique_ptr<RingtonePlayer> m_player;

private slots:
    // Qt Test runs this before each test function and each data row, so no row sees the
    // preferences or sounds of another. The player comes last because it is built on the other
    // two.
    void init() {
        m_preferences = std::make_unique<testing::ScratchPreferences>(QStringLiteral("merovox-test-ringtones"));
        QVERIFY(!m_preferences->open());
        m_sound = std::make_unique<media::SoundPlayer>();
        m_player = std::make_unique<RingtonePlayer>(*m_preferences, *m_sound);
    }

    // Takes the objects down in the reverse order of init, so the ringtone player is gone before
    // the sound player and preferences it was given.
    void cleanup() {
        m_player.reset();
        m_sound.reset();
        m_preferences.reset();
    }

    void ringtoneFile_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("file");
        const QString defaultSound = QStringLiteral(":/sounds/file_example_MP3_700KB.mp3");
        // An empty optional means no ringtone was stored. It must give the same file as the name
        // "Default Ringtone" in the next row.
        QTest::newRow("never chosen") << std::optional<QString>() << defaultSound;
        QTest::newRow("default") << std::optional(QStringLiteral("Default Ringtone")) << defaultSound;
        QTest::newRow("first") << std::optional(QStringLiteral("Ringtone1"))
                               << QStringLiteral(":/sounds/Ringtone1.wav");
        QTest::newRow("seventh") << std::optional(QStringLiteral("Ringtone7"))
                                 << QStringLiteral(":/sounds/Ringtone7.wav");
        QTest::newRow("tenth") << std::optional(QStringLiteral("Ringtone10"))
                               << QStringLiteral(":/sounds/Ringtone10.wav");
    }

    void ringtoneFile() {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, file);
        QCOMPARE(RingtonePlayer::ringtoneFile(name), file);
    }

    // Eleven names are the default plus Ringtone1 to Ringtone10. The loop stops at the first name
    // without a file and prints that name, since QVERIFY2 returns from the test function.
    void everyChoiceHasItsSound() {
        const QStringList names = RingtonePlayer::ringtoneNames();
        QCOMPARE(names.size(), 11);
        QCOMPARE(names.first(), QStringLiteral("Default Ringtone"));
        QCOMPARE(names.last(), QStringLiteral("Ringtone10"));
        for (const QString& name : names)
            QVERIFY2(QFile::exists(RingtonePlayer::ringtoneFile(name)), qPrintable(name));
        QVERIFY(QFile::exists(RingtonePlayer::callWaitingToneFile()));
    }

    void ringtoneLoopsOnTheStoredSpeaker() {
        m_preferences->addAudioOutput(QStringLiteral("merovox_headset"), QStringLiteral("Headset"));
        m_preferences->setRingtone(QStringLiteral("Ringtone5"));
        // The spy is attached before the sound starts, so a signal sent early would still be
        // counted by the check for zero below.
        QSignalSpy finished(m_player.get(), &RingtonePlayer::finished);
        m_player->playRingtone();
        QCOMPARE(m_sound->audioOutput(), QStringLiteral("merovox_headset"));
        QVERIFY(m_sound->isPlaying());
        // Ringtone5 lasts under two seconds: a looping ringtone is still playing well after that.
        QTest::qWait(3500);
        QVERIFY(m_sound->isPlaying());
        // Repeating the sound must not count as finishing: after 3.5 seconds the file has come to
        // its end at least once, yet no signal may have been sent.
        QCOMPARE(finished.size(), 0);
        m_player->stop();
        QVERIFY(!m_sound->isPlaying());
    }

    // The preview takes its ringtone name as an argument, so nothing is stored as the chosen
    // ringtone here.
    void previewAndWaitingTonePlayOnce() {
        m_preferences->addAudioOutput(QStringLiteral("merovox_speaker"), QStringLiteral("Speaker"));
        QSignalSpy finished(m_player.get(), &RingtonePlayer::finished);
        m_player->preview(QStringLiteral("Ringtone5"));
        QCOMPARE(m_sound->audioOutput(), QStringLiteral("merovox_speaker"));
        // The wait ends as soon as the signal arrives, so 6000 ms is an upper limit and not the
        // length of the test. A looping preview would run into it and fail.
        QVERIFY(finished.wait(6000));
        QVERIFY(!m_sound->isPlaying());

        m_player->playCallWaitingTone();
        QVERIFY(finished.wait(4000));
        // One signal belongs to the preview and one to the waiting tone.
        QCOMPARE(finished.size(), 2);
    }

    void anotherSoundReplacesTheRingtone() {
        QSignalSpy finished(m_player.get(), &RingtonePlayer::finished);
        m_player->playRingtone();
        m_player->playCallWaitingTone();
        // Only the waiting tone ends on its own; the ringtone it replaced never comes back.
        QVERIFY(finished.wait(4000));
        // The extra half second gives a ringtone that wrongly resumed, or a second signal, time to
        // show up before the checks.
        QTest::qWait(500);
        QVERIFY(!m_sound->isPlaying());
        // A count of one also shows that being replaced does not send finished for the ringtone.
        QCOMPARE(finished.size(), 1);
    }
};

// Starts a core application without a GUI; the signal waits above need its event loop.
QTEST_GUILESS_MAIN(RingtonePlayerTest)

#include "tst_ringtoneplayer.moc"
