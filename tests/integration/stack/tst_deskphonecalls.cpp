// Calls between a headless WebRTC agent and plain-SIP desk phones (baresip over UDP) through the PBX and its
// media relay: the relay turns DTLS-SRTP + ICE into plain RTP and back, and transcodes for the phone that
// speaks G.722 only. Audio is proven both ways by tone detection: the phone's tone at the agent's speaker,
// the agent's 440 Hz on the sink the phone plays into and in the phone's recording of the call.

#include "stack.h"
#include "testagent.h"
#include "tonemeter.h"
#include "wavfile.h"

#include <QTest>

using namespace merovox::testing;
using merovox::deskphone::DeskPhoneProcess;
using merovox::media::testing::ToneMeter;
using merovox::media::testing::wavToneShare;

namespace sipua = merovox::sipua;

using sipua::CallEvent;

namespace {

struct Phone {
    const char* user;
    const char* name;
    int tone;
    const char* codecs;
};
constexpr Phone kDesk{"903", "Desk", 600, "opus/48000/2,PCMU,PCMA"};
constexpr Phone kWideband{"904", "Wideband", 750, "G722/16000/1"};

} // namespace

class DeskPhoneCallsTest : public QObject {
    Q_OBJECT
private:
    Stack m_stack;
    std::unique_ptr<DeskPhoneProcess> m_desk;
    std::unique_ptr<DeskPhoneProcess> m_wideband;
    std::unique_ptr<ToneMeter> m_deskHeard;
    std::unique_ptr<ToneMeter> m_widebandHeard;
    std::unique_ptr<TestAgent> m_agent;

    DeskPhoneProcess& phone(const QString& user) { return user == kDesk.user ? *m_desk : *m_wideband; }
    ToneMeter& heardAt(const QString& user) { return user == kDesk.user ? *m_deskHeard : *m_widebandHeard; }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_stack.start(&error), qPrintable(error));
        for (const Phone& spec : {kDesk, kWideband}) {
            auto started = m_stack.startDeskPhone(spec.user, spec.name, spec.tone, spec.codecs, &error);
            QVERIFY2(started, qPrintable(error));
            auto meter = std::make_unique<ToneMeter>(QStringLiteral("merovox_desk_%1.monitor").arg(spec.user));
            QVERIFY(meter->waitUntilRecording());
            (spec.user == kDesk.user ? m_desk : m_wideband) = std::move(started);
            (spec.user == kDesk.user ? m_deskHeard : m_widebandHeard) = std::move(meter);
        }
        const QJsonObject signIn = m_stack.signIn(QStringLiteral("alex@demo.merovox.test"));
        m_agent = std::make_unique<TestAgent>();
        QVERIFY(m_agent->start(signIn, Stack::password()));
        QVERIFY(m_agent->waitForRegistration());
    }

    void init() { m_agent->clearEvents(); }

    // Either side places the call; each hears the other's tone, through the relay, transcoded or not. When
    // the call has ended, the phone's recording of it holds the agent's tone.
    void audioFlowsBothWays_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("agentCalls");
        QTest::newRow("agent calls the desk phone") << QString(kDesk.user) << kDesk.tone << true;
        QTest::newRow("the desk phone calls the agent") << QString(kDesk.user) << kDesk.tone << false;
        QTest::newRow("agent calls the G.722 phone") << QString(kWideband.user) << kWideband.tone << true;
        QTest::newRow("the G.722 phone calls the agent") << QString(kWideband.user) << kWideband.tone << false;
    }

    void audioFlowsBothWays() {
        QFETCH(QString, user);
        QFETCH(int, tone);
        QFETCH(bool, agentCalls);
        QVERIFY(m_agent->heard().waitForAbsence(tone));
        const qsizetype closedBefore = phone(user).log().count("session closed");
        sipua::Call* call = nullptr;
        if (agentCalls) {
            call = m_agent->call(user);
        } else {
            QVERIFY(phone(user).command(QStringLiteral("dial"),
                                        QStringLiteral("sip:201@%1").arg(QLatin1String(Stack::kRealm))));
            QVERIFY(m_agent->waitForEvent(CallEvent::CallInitiation));
            call = m_agent->lastCall();
            QVERIFY(call && call->answer(m_agent->capture()));
        }
        QVERIFY(call);
        QVERIFY(m_agent->waitForEvent(CallEvent::Confirmed));
        QVERIFY2(m_agent->heard().waitForTone(tone, 8000), "the phone's tone did not reach the agent");
        QVERIFY2(heardAt(user).waitForTone(TestAgent::kOwnTone, 8000), "the agent's tone did not reach the phone");

        QVERIFY(call->hangup());
        QVERIFY(m_agent->waitForEvent(CallEvent::Ended));
        QTRY_VERIFY_WITH_TIMEOUT(phone(user).log().count("session closed") > closedBefore, 10000);
        QVERIFY2(wavToneShare(phone(user).lastRecording(), TestAgent::kOwnTone, 0.5) > 0.5,
                 qPrintable(phone(user).lastRecording()));
    }

    // The agent holds the call and resumes it: each re-offer goes through the relay, the phone falls silent
    // on hold and is heard again after resuming, and hears the agent again.
    void holdAndResume() {
        QVERIFY(m_agent->heard().waitForAbsence(kDesk.tone));
        sipua::Call* call = m_agent->call(QString::fromLatin1(kDesk.user));
        QVERIFY(call);
        QVERIFY(m_agent->waitForEvent(CallEvent::Confirmed));
        QVERIFY(m_agent->heard().waitForTone(kDesk.tone, 8000));

        QVERIFY(call->hold());
        QVERIFY(m_agent->waitForEvent(CallEvent::Hold));
        QVERIFY2(m_agent->heard().waitForAbsence(kDesk.tone), "the held call still carries the phone's tone");
        QVERIFY(call->unhold());
        QVERIFY(m_agent->waitForEvent(CallEvent::Unhold));
        QVERIFY2(m_agent->heard().waitForTone(kDesk.tone, 8000), "the phone's tone did not come back");
        QVERIFY2(m_deskHeard->waitForTone(TestAgent::kOwnTone, 8000), "the phone does not hear the agent again");

        QVERIFY(call->hangup());
        QVERIFY(m_agent->waitForEvent(CallEvent::Ended));
    }

    void cleanupTestCase() {
        m_agent.reset();
        m_desk.reset();
        m_wideband.reset();
    }
};

QTEST_GUILESS_MAIN(DeskPhoneCallsTest)
#include "tst_deskphonecalls.moc"
