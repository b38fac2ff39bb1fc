// The call-options page's state: the switches stored as they change (and on the first visit), the ringtone
// choice, and a preview through the one ringtone player that stops when another ringtone is chosen or the
// page closes, but never stops the ringing of a call.

#include "core/preferences.h"
#include "scratchpreferences.h"
#include "phone/ringtoneplayer.h"
#include "settings/calloptions.h"

#include <QSignalSpy>
#include <QTest>
#include <media/soundplayer.h>
#include <memory>

using namespace merovox;

// The page state, the ringtone player and the sound player are real objects working together. The
// tests change one and then look at the others: at the preferences for what was stored, and at the
// sound player for what can be heard.
class CallOptionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<media::SoundPlayer> m_sound;
    std::unique_ptr<RingtonePlayer> m_player;

    // Opens the page as the tests need it, with the player set before open. The caller owns the
    // result, and destroying it is what closes the page.
    std::unique_ptr<CallOptions> openPage() {
        auto options = std::make_unique<CallOptions>(*m_preferences);
        options->setPlayer(m_player.get());
        options->open();
        return options;
    }

private slots:
    void init() {
        m_preferences = std::make_unique<testing::ScratchPreferences>(QStringLiteral("merovox-test-options"));
        QVERIFY(!m_preferences->open());
        m_sound = std::make_unique<media::SoundPlayer>();
        m_player = std::make_unique<RingtonePlayer>(*m_preferences, *m_sound);
    }

    // Pages are local to the test functions, so they are already gone here and none outlives the
    // player it points to.
    void cleanup() {
        m_player.reset();
        m_sound.reset();
        m_preferences.reset();
    }

    void firstVisitStoresCallWaitingOn() {
        CallOptions options(*m_preferences);
        // Both spies are attached before open because the signals sent while opening are the ones
        // being counted.
        QSignalSpy waiting(&options, &CallOptions::callWaitingChanged);
        QSignalSpy dnd(&options, &CallOptions::dndChanged);
        options.open();
        QVERIFY(options.callWaiting());
        QVERIFY(!options.dnd());
        QCOMPARE(m_preferences->callWaiting(), std::optional(true));
        // Do-not-disturb reads as off without being stored, so opening the page sends no signal
        // for it. Call waiting is stored as on and sends one.
        QCOMPARE(m_preferences->getDND(), std::nullopt);
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(dnd.size(), 0);
        QCOMPARE(options.ringtone(), QStringLiteral("Default Ringtone"));
    }

    void storedChoicesComeBack() {
        m_preferences->setCallWaiting(false);
        m_preferences->setDND(true);
        m_preferences->setRingtone(QStringLiteral("Ringtone3"));
        const auto options = openPage();
        QVERIFY(!options->callWaiting());
        QVERIFY(options->dnd());
        QCOMPARE(options->ringtone(), QStringLiteral("Ringtone3"));
    }

    void switchesAreStoredAndAnnounced() {
        const auto options = openPage();
        // The spies come after openPage on purpose: the first visit already announces call
        // waiting, which would make its count two.
        QSignalSpy dnd(options.get(), &CallOptions::dndChanged);
        QSignalSpy waiting(options.get(), &CallOptions::callWaitingChanged);
        options->setDnd(true);
        options->setCallWaiting(false);
        QCOMPARE(m_preferences->getDND(), std::optional(true));
        QCOMPARE(m_preferences->callWaiting(), std::optional(false));
        QCOMPARE(dnd.size(), 1);
        QCOMPARE(waiting.size(), 1);
    }

    void previewPlaysOnceAndComesBackToPlay() {
        const auto options = openPage();
        // Ringtone5 is chosen because it is short, so the preview can end on its own within the
        // time limit below.
        options->chooseRingtone(QStringLiteral("Ringtone5"));
        QCOMPARE(m_preferences->ringtone(), std::optional(QStringLiteral("Ringtone5")));
        QSignalSpy previewing(options.get(), &CallOptions::previewingChanged);
        options->togglePreview();
        QVERIFY(options->previewing());
        QVERIFY(m_sound->isPlaying());
        // This check keeps the event loop running until the preview ends, which the end of the
        // sound needs in order to reach the page.
        QTRY_VERIFY_WITH_TIMEOUT(!options->previewing(), 6000);
        // One change for the start of the preview and one for its end.
        QCOMPARE(previewing.size(), 2);
    }

    void choosingOrClosingStopsThePreview() {
        auto options = openPage();
        options->togglePreview();
        // Choosing must both store the new name and silence the old preview. The new ringtone does
        // not start by itself.
        options->chooseRingtone(QStringLiteral("Ringtone7"));
        QVERIFY(!options->previewing());
        QVERIFY(!m_sound->isPlaying());
        QCOMPARE(m_preferences->ringtone(), std::optional(QStringLiteral("Ringtone7")));

        options->togglePreview();
        QVERIFY(m_sound->isPlaying());
        // Destroying the page while its preview plays has to stop the sound, since the player
        // lives on after it.
        options.reset();
        QVERIFY(!m_sound->isPlaying());
    }

    // A call that rings or waits takes the one player over: the button comes back to "Play the ringtone".
    void aCallsSoundEndsThePreviewOnThePage_data() {
        QTest::addColumn<bool>("waitingTone");
        QTest::newRow("ringtone") << false;
        QTest::newRow("call-waiting tone") << true;
    }

    void aCallsSoundEndsThePreviewOnThePage() {
        QFETCH(bool, waitingTone);
        const auto options = openPage();
        options->togglePreview();
        QVERIFY(options->previewing());
        if (waitingTone)
            m_player->playCallWaitingTone();
        else
            m_player->playRingtone();
        // Checked straight after the call, without waiting: the page must learn at once that its
        // sound was replaced. The next line shows that the call's sound goes on.
        QVERIFY(!options->previewing());
        QVERIFY(m_sound->isPlaying());
        m_player->stop();
        // The button is a toggle, so this also proves that the page's state was reset. Had it
        // still believed in a running preview, the click would have stopped it instead of starting
        // a new one.
        options->togglePreview();
        QVERIFY(options->previewing());
    }

    // The preview was replaced before the page closes, so the page has no sound of its own left to
    // stop. Stopping the player regardless would silence a ringing call.
    void closingLeavesACallsRingtoneAlone() {
        auto options = openPage();
        options->togglePreview();
        m_player->playRingtone();
        options.reset();
        QVERIFY(m_sound->isPlaying());
        m_player->stop();
    }
};

QTEST_GUILESS_MAIN(CallOptionsTest)

#include "tst_calloptions.moc"
