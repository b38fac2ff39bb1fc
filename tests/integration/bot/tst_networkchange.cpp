// A call to the echo bot through Kamailio kept through what a change of network does to it: the WebSocket reset
// under the call (the media path unharmed), and a new network reported (a new connection and an ICE restart
// answered by the bot with a new transport of its own). The test runs in a network namespace of its own, so the
// reset reaches only its own connections.
#include <stack.h>
#include <testagent.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QProcess>
#include <QTest>

using namespace merovox;
using namespace merovox::testing;
using bot::BotProcess;
using sipua::CallEvent;

namespace {

const QString kEcho = QStringLiteral("901");

// The local port of this process's TCP connection to `serverPort`, from ss; 0 when there is none.
int ownConnectionPort(int serverPort) {
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-tnpH"), QStringLiteral("state"), QStringLiteral("established"),
                                    QStringLiteral("dport = :%1").arg(serverPort)});
    if (!ss.waitForFinished(5000))
        return 0;
    const QString ownPid = QStringLiteral("pid=%1,").arg(QCoreApplication::applicationPid());
    for (const QString& line : QString::fromUtf8(ss.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() >= 5 && line.contains(ownPid))
            return fields[2].section(QLatin1Char(':'), -1).toInt();
    }
    return 0;
}

// Resets the connection (ss -K sends the peer a TCP reset and aborts our socket).
bool resetConnection(int localPort, int serverPort) {
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-K"), QStringLiteral("-tn"),
                                    QStringLiteral("sport = :%1 and dport = :%2").arg(localPort).arg(serverPort)});
    return ss.waitForFinished(5000) && ss.exitCode() == 0;
}

// Looks at the meter every 20 ms while it lives and remembers whether the tone was ever gone for 300 ms (the
// meter's own test for absence).
class SilenceWatch {
public:
    SilenceWatch(const media::testing::ToneMeter& meter, double frequency) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &meter, frequency] {
            if (meter.level(300) < 0.003 || meter.toneShare(frequency, 300) < 0.05)
                m_silenceSeen = true;
        });
        m_timer.start();
    }
    bool silenceSeen() const { return m_silenceSeen; }

private:
    QTimer m_timer;
    bool m_silenceSeen = false;
};

} // namespace

class NetworkChangeTest : public QObject {
    Q_OBJECT
private:
    Stack m_stack;
    std::unique_ptr<BotProcess> m_echo;
    std::unique_ptr<TestAgent> m_agent;

    // A call to the echo bot carrying the agent's own tone back; null on failure.
    sipua::Call* callEcho() {
        if (!m_agent->heard().waitForAbsence(TestAgent::kOwnTone))
            return nullptr;
        sipua::Call* call = m_agent->call(kEcho);
        if (!call || !m_agent->waitForEvent(CallEvent::Confirmed) || !m_echo->waitForEvent("confirmed"))
            return nullptr;
        return m_agent->heard().waitForTone(TestAgent::kOwnTone, 8000) ? call : nullptr;
    }

    int serverPort() const {
        const QUrl url = m_agent->agent().settings().webSocketUrl;
        return url.port();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_stack.start(&error), qPrintable(error));
        m_echo = m_stack.startBot(kEcho, QStringLiteral("echo"), &error);
        QVERIFY2(m_echo, qPrintable(error));
        const QJsonObject signIn = m_stack.signIn(QStringLiteral("alex@demo.merovox.test"));
        m_agent = std::make_unique<TestAgent>();
        QVERIFY(m_agent->start(signIn, Stack::password()));
        QVERIFY(m_agent->waitForRegistration());
    }

    void init() {
        m_agent->clearEvents();
        m_echo->clearEvents();
    }

    // The WebSocket is reset while the media flows: the agent connects again at once, registers, and moves
    // the dialog to the new connection with a re-INVITE from the same transport, so the echo never stops.
    void connectionResetKeepsTheAudio() {
        sipua::Call* call = callEcho();
        QVERIFY(call);
        const int port = ownConnectionPort(serverPort());
        QVERIFY2(port, "the agent's connection to the PBX was not found");
        const SilenceWatch silence(m_agent->heard(), TestAgent::kOwnTone);
        QVERIFY(resetConnection(port, serverPort()));
        QVERIFY(m_agent->waitForDisconnect());
        QVERIFY(m_agent->waitForEvent(CallEvent::Reconnected));
        QVERIFY(m_agent->waitForRegistration());
        const int newPort = ownConnectionPort(serverPort());
        QVERIFY(newPort && newPort != port);

        // The far end answered on the new connection, and the echo went on the whole time.
        QVERIFY2(!silence.silenceSeen(), "the echo stopped");
        QVERIFY(!call->isEnded());

        // The dialog follows the new connection: the bot's BYE reaches the agent.
        QCOMPARE(m_echo->command("hangup"), QByteArray("ok"));
        QVERIFY(m_agent->waitForEvent(CallEvent::Ended));
    }

    // The program reports a new network: the agent opens a new connection and restarts ICE with a new
    // transport; the bot answers the restart with one of its own, and the echo comes back on the new path.
    void newNetworkRestartsIce() {
        sipua::Call* call = callEcho();
        QVERIFY(call);
        m_agent->agent().networkChanged();
        QVERIFY(m_agent->waitForEvent(CallEvent::Reconnecting));
        QVERIFY(m_agent->waitForEvent(CallEvent::Reconnected));
        // The old transport is closed by now: a second of echo from here on came over the new one.
        QElapsedTimer sinceRestored;
        sinceRestored.start();
        QVERIFY(m_agent->waitForRegistration());
        QTRY_VERIFY_WITH_TIMEOUT(sinceRestored.elapsed() > 1500 &&
                                     m_agent->heard().toneShare(TestAgent::kOwnTone) > 0.5,
                                 10000);
        QVERIFY(!call->isEnded());
        QVERIFY(!m_echo->waitForEvent("ended", 0));

        QVERIFY(call->hangup());
        QVERIFY(m_echo->waitForEvent("ended remote"));
    }
};

QTEST_GUILESS_MAIN(NetworkChangeTest)
#include "tst_networkchange.moc"
