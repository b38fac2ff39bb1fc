// Calls between a headless agent and the bots of the local stack, through the real PBX, with the audio
// proven by tone detection: the echo bot sends back the agent's own 440 Hz, the tone bot plays its own
// tone, and hold by either side silences the call until it is resumed.

#include "stack.h"
#include "testagent.h"

#include <QTest>

using namespace merovox::testing;
using namespace merovox::bot;

namespace sipua = merovox::sipua;

using sipua::CallEvent;

namespace {

constexpr int kBotTone = 1000;
const QString kEcho = QStringLiteral("901");
const QString kTone = QStringLiteral("902");

} // namespace

class BotCallsTest : public QObject {
    Q_OBJECT
private:
    Stack m_stack;
    std::unique_ptr<BotProcess> m_echo;
    std::unique_ptr<BotProcess> m_tone;
    std::unique_ptr<TestAgent> m_agent;

    // A call between the agent and the tone bot, established and carrying the bot's tone; null on failure.
    // The meter still hears the last call's tone for a moment after it ended: the tone must have gone first,
    // or the new call would count as heard before its own audio started.
    sipua::Call* connectToneCall(bool agentCalls) {
        if (!m_agent->heard().waitForAbsence(kBotTone))
            return nullptr;
        sipua::Call* call = nullptr;
        if (agentCalls) {
            call = m_agent->call(kTone);
        } else if (m_tone->command("call 201").startsWith("ok ") &&
                   m_agent->waitForEvent(CallEvent::CallInitiation)) {
            call = m_agent->lastCall();
            if (call && !call->answer(m_agent->capture()))
                call = nullptr;
        }
        if (!call || !m_agent->waitForEvent(CallEvent::Confirmed) || !m_tone->waitForEvent("confirmed"))
            return nullptr;
        return m_agent->heard().waitForTone(kBotTone, 8000) ? call : nullptr;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_stack.start(&error), qPrintable(error));
        m_echo = m_stack.startBot(kEcho, QStringLiteral("echo"), &error);
        QVERIFY2(m_echo, qPrintable(error));
        m_tone = m_stack.startBot(kTone, QStringLiteral("tone"), &error, kBotTone);
        QVERIFY2(m_tone, qPrintable(error));

        const QJsonObject signIn = m_stack.signIn(QStringLiteral("alex@demo.merovox.test"));
        QCOMPARE(signIn.value(QLatin1String("username")).toString(), QStringLiteral("201"));
        m_agent = std::make_unique<TestAgent>();
        QVERIFY(m_agent->start(signIn, Stack::password()));
        QVERIFY(m_agent->waitForRegistration());
    }

    void init() {
        m_agent->clearEvents();
        m_echo->clearEvents();
        m_tone->clearEvents();
    }

    // The agent calls a bot and hears what the bot sends: its own tone from the echo, the tone bot's tone.
    void botAnswersWithItsAudio_data() {
        QTest::addColumn<QString>("bot");
        QTest::addColumn<double>("tone");
        QTest::newRow("echo") << kEcho << TestAgent::kOwnTone;
        QTest::newRow("tone") << kTone << double(kBotTone);
    }

    void botAnswersWithItsAudio() {
        QFETCH(QString, bot);
        QFETCH(double, tone);
        sipua::Call* call = m_agent->call(bot);
        QVERIFY(call);
        QVERIFY(m_agent->waitForEvent(CallEvent::Confirmed));
        QCOMPARE(call->remoteIdentity(), bot);
        QVERIFY2(m_agent->heard().waitForTone(tone, 8000), "the bot's audio did not arrive");

        BotProcess& botProcess = bot == kEcho ? *m_echo : *m_tone;
        QVERIFY(call->hangup());
        QVERIFY(m_agent->waitForEvent(CallEvent::Ended));
        QVERIFY(botProcess.waitForEvent("ended remote"));
        QCOMPARE(botProcess.command("status"), QByteArray("ok idle"));
        QVERIFY(m_agent->heard().waitForAbsence(tone));
    }

    // The tone bot rings the agent, sends tones, INFO and a transfer request (which the agent declines and
    // the call survives), and hangs up.
    void botCallsAndHangsUp() {
        sipua::Call* call = connectToneCall(false);
        QVERIFY(call);
        QCOMPARE(call->direction(), sipua::Call::Direction::Incoming);
        QCOMPARE(call->remoteIdentity(), kTone);
        QCOMPARE(call->remoteDisplayName(), QStringLiteral("Tone"));

        QCOMPARE(m_tone->command("info application/dtmf-relay Signal=5\\nDuration=100"), QByteArray("ok"));
        QCOMPARE(m_tone->command("dtmf 12#"), QByteArray("ok"));
        QCOMPARE(m_tone->command("refer 203"), QByteArray("ok"));
        QVERIFY(m_agent->waitForEvent(CallEvent::Refer));
        QVERIFY(call->isEstablished());
        QCOMPARE(m_tone->command("hangup"), QByteArray("ok"));
        QVERIFY(m_agent->waitForEvent(CallEvent::Ended));
        QVERIFY(call->isEnded());
        QVERIFY(m_tone->waitForEvent("ended local"));
        QCOMPARE(m_tone->command("hangup"), QByteArray("error no call"));
    }

    // Hold silences the tone at the agent and resuming brings it back, whichever side placed the call and
    // whichever side holds it (the side that re-offers may be the one that answered the call at first).
    void holdSilencesAndResumeRestores_data() {
        QTest::addColumn<bool>("agentCalls");
        QTest::addColumn<bool>("agentHolds");
        QTest::newRow("bot calls, bot holds") << false << false;
        QTest::newRow("bot calls, agent holds") << false << true;
        QTest::newRow("agent calls, bot holds") << true << false;
        QTest::newRow("agent calls, agent holds") << true << true;
    }

    void holdSilencesAndResumeRestores() {
        QFETCH(bool, agentCalls);
        QFETCH(bool, agentHolds);
        sipua::Call* call = connectToneCall(agentCalls);
        QVERIFY(call);

        QVERIFY(agentHolds ? call->hold() : m_tone->command("hold") == "ok");
        QVERIFY(m_agent->waitForEvent(CallEvent::Hold));
        QVERIFY(m_tone->waitForEvent("hold"));
        QVERIFY(agentHolds ? call->isOnHold() : call->isRemoteHold());
        QVERIFY2(m_agent->heard().waitForAbsence(kBotTone), "the held call still carries the tone");

        QVERIFY(agentHolds ? call->unhold() : m_tone->command("unhold") == "ok");
        QVERIFY(m_agent->waitForEvent(CallEvent::Unhold));
        QVERIFY(!call->isOnHold() && !call->isRemoteHold());
        QVERIFY2(m_agent->heard().waitForTone(kBotTone, 8000), "the tone did not come back after resuming");

        QVERIFY(call->hangup());
        QVERIFY(m_agent->waitForEvent(CallEvent::Ended));
        QVERIFY(m_tone->waitForEvent("ended remote"));
    }

    void controlRefusesWhatItCannotDo_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no call to hold") << QByteArray("hold") << QByteArray("error no call");
        QTest::newRow("no call for INFO") << QByteArray("info text/plain hi") << QByteArray("error no call");
        QTest::newRow("INFO without body")
            << QByteArray("info text/plain") << QByteArray("error info needs a content type and a body");
        QTest::newRow("unknown") << QByteArray("dance") << QByteArray("error unknown command");
        QTest::newRow("call without number") << QByteArray("call") << QByteArray("error call needs a number");
    }

    void controlRefusesWhatItCannotDo() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        QCOMPARE(m_echo->command(command), answer);
    }

    // SIGTERM: the bot ends its call, un-registers and exits with 0.
    void stopEndsCallsAndUnregisters() {
        QVERIFY(m_stack.isRegistered(kEcho));
        QVERIFY(m_agent->call(kEcho));
        QVERIFY(m_agent->waitForEvent(CallEvent::Confirmed));
        QCOMPARE(m_echo->stop(), 0);
        QVERIFY(m_agent->waitForEvent(CallEvent::Ended));
        QVERIFY(!m_stack.isRegistered(kEcho));
    }

    void cleanupTestCase() {
        m_agent.reset();
        m_echo.reset();
        m_tone.reset();
    }
};

QTEST_GUILESS_MAIN(BotCallsTest)
#include "tst_botcalls.moc"
