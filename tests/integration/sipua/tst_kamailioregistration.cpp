/*
 * Checks how an agent's registration succeeds, fails, ends and recovers, comparing what the agent
 * reports with the contacts the PBX holds. The account service and the PBX are shared by the
 * tests, but each test makes its own probes, so their event lists start empty and exact counts can
 * be compared. Contacts live in the PBX and not in the probe, so a test has to stop its agents:
 * one left registered could upset a later contact count or block another device of that member.
 */
#include "agentprobe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <pbxprocess.h>
#include <serviceprocess.h>

using namespace merovox::sipua;
using namespace merovox::pbx;
using namespace merovox::accountservice;

// Registration against the local PBX (Kamailio) with the members of the account service's database.
class KamailioRegistrationTest : public QObject {
    Q_OBJECT
private:
    AccountServiceProcess m_accounts;
    std::unique_ptr<PbxProcess> m_pbx;
    const QString m_password = AccountServiceProcess::demoPassword();

    // The contacts the PBX holds for a member.
    int locationContacts(const QString& user) {
        // Walks the reply from domains to address records to contacts and adds up the contacts. Qt
        // reads a missing level as an empty array, so a member without a record counts as 0.
        int contacts = 0;
        const QJsonArray domains =
            m_pbx->rpc(QStringLiteral("ul.dump")).toObject().value(QLatin1String("Domains")).toArray();
        for (const QJsonValue& domain : domains) {
            const QJsonArray aors = domain[QLatin1String("Domain")][QLatin1String("AoRs")].toArray();
            for (const QJsonValue& aor : aors) {
                const QJsonValue info = aor[QLatin1String("Info")];
                // Compares the beginning only, since the record may go on after the user, so the
                // user given must not be the start of another member's number.
                if (info[QLatin1String("AoR")].toString().startsWith(user))
                    contacts += int(info[QLatin1String("Contacts")].toArray().size());
            }
        }
        return contacts;
    }

private slots:
    // The PBX is given the account service's database file, so that service has to be up first.
    void initTestCase() {
        QString error;
        QVERIFY2(m_accounts.start(&error), qPrintable(error));
        m_pbx = std::make_unique<PbxProcess>(m_accounts.databaseFile());
        QVERIFY2(m_pbx->start(&error), qPrintable(error));
    }

    void registersAndUnregisters_data() {
        QTest::addColumn<bool>("secure");
        QTest::newRow("ws") << false;
        QTest::newRow("wss") << true;
    }

    void registersAndUnregisters() {
        QFETCH(bool, secure);
        AgentProbe probe;
        const QUrl url = secure ? m_pbx->wssUrl() : m_pbx->wsUrl();
        // The CA file is passed in both rows, but only wss has a certificate to check with it.
        QVERIFY(
            probe.agent.start(AgentProbe::settings(url, QStringLiteral("201"), m_password, m_pbx->caFile())));
        // start() returns before the connection is up, and no events have run yet, so the agent
        // must still be connecting.
        QVERIFY(probe.agent.isConnecting());
        QVERIFY(probe.waitForRegistration(RegistrationEvent::Registered));
        QCOMPARE(probe.registrationEvents.last().statusCode, 200);
        // Exactly two events, Connecting and Connected, show that the first try got through
        // without a reconnect.
        QCOMPARE(probe.transportEvents.size(), 2);
        QCOMPARE(probe.transportEvents[0].kind, TransportEvent::Connecting);
        QCOMPARE(probe.transportEvents[1].kind, TransportEvent::Connected);
        QCOMPARE(locationContacts(QStringLiteral("201")), 1);

        probe.agent.stop();
        // The agent unregisters before it closes, so once the disconnect is seen, the Unregistered
        // event and its 200 are already recorded and need no wait. Code 0 marks a close that was
        // asked for.
        QVERIFY(probe.waitForDisconnect());
        QCOMPARE(probe.transportEvents.last().code, 0);
        QCOMPARE(probe.registrationEvents.last().kind, RegistrationEvent::Unregistered);
        QCOMPARE(probe.registrationEvents.last().statusCode, 200);
        QCOMPARE(locationContacts(QStringLiteral("201")), 0);
    }

    void wssRefusesAnUntrustedServer() {
        AgentProbe probe;
        // Without the CA file the PBX's certificate cannot be verified. The connection fails
        // before any SIP is sent, hence code 500 and no registration event at all.
        QVERIFY(probe.agent.start(AgentProbe::settings(m_pbx->wssUrl(), QStringLiteral("201"), m_password)));
        QVERIFY(probe.waitForDisconnect());
        QCOMPARE(probe.transportEvents.last().code, 500);
        QVERIFY(probe.registrationEvents.isEmpty());
        probe.agent.stop();
    }

    void wrongPasswordFailsWith401() {
        AgentProbe probe;
        QVERIFY(probe.agent.start(
            AgentProbe::settings(m_pbx->wsUrl(), QStringLiteral("202"), QStringLiteral("nope"))));
        // A 401 is also how a registrar asks for credentials, so it must reach the test as a
        // failure once, not for each 401 on the wire.
        QVERIFY(probe.waitForRegistration(RegistrationEvent::RegistrationFailed));
        QCOMPARE(probe.registrationEvents.size(), 1);
        QCOMPARE(probe.registrationEvents.last().statusCode, 401);
        // Gives a further attempt time to show itself; the count must still be 1 afterwards.
        QTest::qWait(300);
        QCOMPARE(probe.registrationEvents.size(), 1); // no further attempts
        probe.agent.stop();
    }

    void secondDeviceIsRefusedWith500() {
        AgentProbe first;
        AgentProbe second;
        // Both agents use the very same settings, so the PBX can tell them apart only by what each
        // agent adds itself.
        const auto settings = AgentProbe::settings(m_pbx->wsUrl(), QStringLiteral("203"), m_password);
        QVERIFY(first.agent.start(settings));
        QVERIFY(first.waitForRegistration(RegistrationEvent::Registered));

        QVERIFY(second.agent.start(settings));
        QVERIFY(second.waitForRegistration(RegistrationEvent::RegistrationFailed));
        QCOMPARE(second.registrationEvents.last().statusCode, 500);

        // The first device restarting (a start with the same settings would keep its run) is still the same
        // device.
        first.registrationEvents.clear();
        // A different expiry makes the settings differ, which forces a new run. The PBX must take
        // it for the known device and not refuse it as a second one.
        auto restarted = settings;
        restarted.registerExpires = 600;
        QVERIFY(first.agent.start(restarted));
        QVERIFY(first.waitForRegistration(RegistrationEvent::Registered));

        // Once the first device is gone, the second one may register.
        first.agent.stop();
        // The first contact has to be gone before the second agent tries, or it would be refused
        // with 500 again.
        QVERIFY(first.waitForDisconnect());
        second.registrationEvents.clear();
        QVERIFY(second.agent.start(settings));
        QVERIFY(second.waitForRegistration(RegistrationEvent::Registered));
        second.agent.stop();
        QVERIFY(second.waitForDisconnect());
    }

    void reconnectsAndRegistersAfterThePbxRestarts() {
        AgentProbe probe;
        QVERIFY(probe.agent.start(AgentProbe::settings(m_pbx->wsUrl(), QStringLiteral("201"), m_password)));
        QVERIFY(probe.waitForRegistration(RegistrationEvent::Registered));

        m_pbx->stop();
        QVERIFY(probe.waitForDisconnect());
        // Kamailio drops the TCP connection without a closing handshake.
        QCOMPARE(probe.transportEvents.last().code, 1002);
        // Losing the connection counts as unregistered. As this is now the newest event, the wait
        // for Registered below can be met only by a new registration.
        QCOMPARE(probe.registrationEvents.last().kind, RegistrationEvent::Unregistered);

        QString error;
        QVERIFY2(m_pbx->start(&error), qPrintable(error));
        // 20 s instead of the usual 10, to cover the back-off between attempts as well as the
        // PBX's start.
        QVERIFY(probe.waitForRegistration(RegistrationEvent::Registered, 20000));
        QCOMPARE(probe.transportEvents.last().kind, TransportEvent::Connected);
        probe.agent.stop();
        QVERIFY(probe.waitForDisconnect());
        QCOMPARE(locationContacts(QStringLiteral("201")), 0);
    }

    void checkSyncReachesTheReceiveHook() {
        AgentProbe probe;
        QVERIFY(probe.agent.start(AgentProbe::settings(m_pbx->wsUrl(), QStringLiteral("202"), m_password)));
        QVERIFY(probe.waitForRegistration(RegistrationEvent::Registered));
        QVERIFY(m_pbx->forceLogout(QStringLiteral("202"), QStringLiteral("demo.merovox.test")));
        // The agent reports no event for this that the test could wait for, so the raw frames kept
        // by the receive hook are searched for the text.
        QVERIFY(QTest::qWaitFor([&] {
            return std::any_of(probe.frames.cbegin(), probe.frames.cend(),
                               [](const QByteArray& frame) { return frame.contains("check-sync"); });
        }));
        // The PBX has dropped the contact itself; the agent has not been stopped yet.
        QCOMPARE(locationContacts(QStringLiteral("202")), 0);
        probe.agent.stop();
        QVERIFY(probe.waitForDisconnect());
    }

    // The PBX goes first, since it was given the account service's database.
    void cleanupTestCase() {
        m_pbx.reset();
        m_accounts.stop();
    }
};

QTEST_GUILESS_MAIN(KamailioRegistrationTest)
#include "tst_kamailioregistration.moc"
