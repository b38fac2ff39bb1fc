// Calls kept through a change of network: the connection opened again at once, the registration renewed, and a
// re-INVITE per call, with an ICE restart from a new media transport when the media path changed.
#include "callharness.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <sipua/internal/agentrun.h>
#include <sipua/internal/pathrecovery.h>
#include <sipua/internal/sdpfacts.h>

using namespace merovox::sipua;
using merovox::sipua::testing::FakeMediaFactory;
using Kind = CallEvent::Kind;

Q_DECLARE_METATYPE(PathRecovery::State)
Q_DECLARE_METATYPE(PathRecovery::Trigger)
Q_DECLARE_METATYPE(PathRecovery::Action)

namespace {

const QHostAddress kFirstAddress(QStringLiteral("10.0.1.2"));
const QHostAddress kSecondAddress(QStringLiteral("10.0.2.2"));

// An established outgoing call on a connection over kFirstAddress, each media transport with ICE credentials
// of its own, and the computer's addresses under the test's control.
struct RecoveryHarness : CallHarness {
    QList<QHostAddress> addresses{QHostAddress::LocalHost, kFirstAddress, kSecondAddress};
    Call* call = nullptr;

    RecoveryHarness() {
        media.setFreshIceCredentials(true);
        agent.setLocalAddresses([this] { return addresses; });
    }

    bool establish() {
        if (!agent.start(settings()))
            return false;
        peer().setLocalAddress(kFirstAddress);
        peer().accept();
        const auto request = next("REGISTER");
        if (!request)
            return false;
        firstRegister = *request;
        peer().sendMessage(registered(*request));
        call = outgoing();
        return call && call->isEstablished();
    }

    // The connection opens again and registers: the REGISTER as sent.
    std::optional<SipMessage> reconnect() {
        peer().setLocalAddress(kSecondAddress);
        peer().accept();
        auto request = next("REGISTER");
        if (request)
            peer().sendMessage(registered(*request));
        return request;
    }

    static QByteArray sdpWithUfrag(const QByteArray& ufrag) {
        return FakeMediaFactory::sdp(MediaDirection::SendRecv).replace("ice-ufrag:fake", "ice-ufrag:" + ufrag);
    }

    QList<Kind> kindsSince(qsizetype from) const { return kinds().mid(from); }

    // The agent's final response to the request the peer sent last.
    std::optional<SipMessage> finalResponse() {
        while (auto response = nextResponse())
            if (response->statusCode() >= 200)
                return response;
        return std::nullopt;
    }

    SipMessage firstRegister;
};

void letQueuedWorkRun() {
    QCoreApplication::sendPostedEvents();
}

} // namespace

class PathRecoveryTest : public QObject {
    Q_OBJECT
private slots:
    // The rows where a wrong step would lose a call or loop: a second change while reconnecting must reconnect
    // again, our own reconnection's broken-connection report must not, and only a recovery in progress gives up.
    void table_data() {
        using S = PathRecovery::State;
        using T = PathRecovery::Trigger;
        using A = PathRecovery::Action;
        QTest::addColumn<S>("state");
        QTest::addColumn<T>("trigger");
        QTest::addColumn<S>("next");
        QTest::addColumn<A>("action");
        QTest::newRow("path changes") << S::Steady << T::PathChanged << S::Reconnecting << A::Reconnect;
        QTest::newRow("connection breaks") << S::Steady << T::ConnectionBroke << S::Reconnecting << A::Reconnect;
        QTest::newRow("media path alone") << S::Steady << T::MediaPathLost << S::Restoring << A::Restore;
        QTest::newRow("changes again while reconnecting")
            << S::Reconnecting << T::PathChanged << S::Reconnecting << A::Reconnect;
        QTest::newRow("own reconnection reported") << S::Reconnecting << T::ConnectionBroke << S::Reconnecting
                                                   << A::None;
        QTest::newRow("media lost while reconnecting")
            << S::Reconnecting << T::MediaPathLost << S::Reconnecting << A::None;
        QTest::newRow("connected") << S::Reconnecting << T::Connected << S::Restoring << A::Restore;
        QTest::newRow("breaks while restoring") << S::Restoring << T::ConnectionBroke << S::Reconnecting
                                                << A::Reconnect;
        QTest::newRow("all restored") << S::Restoring << T::AllRestored << S::Steady << A::None;
        QTest::newRow("deadline while reconnecting") << S::Reconnecting << T::Deadline << S::Steady << A::GiveUp;
        QTest::newRow("deadline while restoring") << S::Restoring << T::Deadline << S::Steady << A::GiveUp;
        QTest::newRow("late deadline") << S::Steady << T::Deadline << S::Steady << A::None;
        QTest::newRow("connected when steady") << S::Steady << T::Connected << S::Steady << A::None;
    }

    void table() {
        QFETCH(PathRecovery::State, state);
        QFETCH(PathRecovery::Trigger, trigger);
        QFETCH(PathRecovery::State, next);
        QFETCH(PathRecovery::Action, action);
        const PathRecovery::Step step = PathRecovery::step(state, trigger);
        QCOMPARE(step.next, next);
        QCOMPARE(step.action, action);
    }

    // The address under the connection goes (the laptop left the network it called on): a new connection,
    // the same registration, and a re-INVITE whose offer comes from a new transport with new ICE credentials;
    // the old transport goes once the far end has answered.
    void lostAddressRestartsIce_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("address removed") << QStringLiteral("address");
        QTest::newRow("new network reported") << QStringLiteral("network");
    }

    void lostAddressRestartsIce() {
        QFETCH(QString, how);
        RecoveryHarness h;
        QVERIFY(h.establish());
        const auto firstSession = h.media.last();
        const QByteArray firstUfrag = iceUfrag(h.ourInvite.body());
        const int opens = h.peer().openCount();
        const qsizetype eventsBefore = h.callEvents.size();

        if (how == QLatin1String("address")) {
            h.clock.advance(AgentRun::kAddressCheckMs);
            QCOMPARE(h.peer().openCount(), opens); // the address is still there
            h.addresses.removeAll(kFirstAddress);
            h.clock.advance(AgentRun::kAddressCheckMs);
        } else {
            h.agent.networkChanged();
        }
        QCOMPARE(h.peer().openCount(), opens + 1);
        QCOMPARE(h.kindsSince(eventsBefore), QList<Kind>{Kind::Reconnecting});

        const auto again = h.reconnect();
        QVERIFY(again);
        // The same device and contact: the PBX keeps routing the dialog and the account to this program.
        QCOMPARE(RecoveryHarness::ourContact(*again), RecoveryHarness::ourContact(h.firstRegister));
        QVERIFY(again->header("Contact").contains(h.agent.instanceId()));

        const auto reinvite = h.next("INVITE");
        QVERIFY(reinvite);
        QCOMPARE(reinvite->callId(), h.ourInvite.callId());
        QCOMPARE(h.media.sessions().size(), 2);
        const QByteArray newUfrag = iceUfrag(reinvite->body());
        QVERIFY(!newUfrag.isEmpty());
        QVERIFY(newUfrag != firstUfrag);
        QVERIFY(firstSession->alive); // until the far end has answered

        h.peer().sendMessage(
            CallHarness::reply(*reinvite, 200, RecoveryHarness::sdpWithUfrag("peer-restarted")));
        QVERIFY(h.next("ACK"));
        QCOMPARE(h.media.last()->remoteDescriptions.size(), 1);
        // The new transport's stream reaches the screen like the first one did.
        QCOMPARE(h.kindsSince(eventsBefore), (QList<Kind>{Kind::Reconnecting, Kind::Stream, Kind::Reconnected}));
        QVERIFY(!h.call->isEnded());
        letQueuedWorkRun();
        QVERIFY(!firstSession->alive);
        QVERIFY(h.media.last()->alive);
    }

    // The WebSocket alone breaks (the media path is fine): it opens again at once, without the back-off, and
    // the call's re-INVITE comes from the transport it has, so the media never stops.
    void brokenConnectionKeepsTheTransport() {
        RecoveryHarness h;
        QVERIFY(h.establish());
        const QByteArray ufrag = iceUfrag(h.ourInvite.body());
        const int opens = h.peer().openCount();
        h.peer().drop(Transport::kBrokenWithError);
        QCOMPARE(h.peer().openCount(), opens + 1);
        QVERIFY(h.reconnect());

        const auto reinvite = h.next("INVITE");
        QVERIFY(reinvite);
        QCOMPARE(iceUfrag(reinvite->body()), ufrag);
        QCOMPARE(h.media.sessions().size(), 1);
        h.peer().sendMessage(CallHarness::reply(*reinvite, 200, FakeMediaFactory::sdp(MediaDirection::SendRecv)));
        QVERIFY(h.next("ACK"));
        QVERIFY(h.media.last()->alive);
        QCOMPARE(h.kinds().mid(h.kinds().size() - 2), (QList<Kind>{Kind::Reconnecting, Kind::Reconnected}));
    }

    // The media path alone stops (ICE disconnected): the ICE restart goes out on the connection there is.
    void lostMediaPathRestartsIceInPlace() {
        RecoveryHarness h;
        QVERIFY(h.establish());
        const int opens = h.peer().openCount();
        h.media.last()->losePath();
        QCOMPARE(h.peer().openCount(), opens);
        const auto reinvite = h.next("INVITE");
        QVERIFY(reinvite);
        QCOMPARE(h.media.sessions().size(), 2);
        QVERIFY(iceUfrag(reinvite->body()) != iceUfrag(h.ourInvite.body()));
        h.peer().sendMessage(CallHarness::reply(*reinvite, 200, RecoveryHarness::sdpWithUfrag("peer-2")));
        QVERIFY(h.next("ACK"));
        QVERIFY(!h.call->isEnded());
        QCOMPARE(h.callEvents.last().second.kind, Kind::Reconnected);
    }

    // What keeps a call from being restored: it ends 15 s after the change, not before, with its reason.
    void unrestoredCallEndsAtTheDeadline_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("connection never opens") << QStringLiteral("closed");
        QTest::newRow("far end keeps refusing") << QStringLiteral("refused");
        QTest::newRow("no answer to the re-INVITE") << QStringLiteral("silent");
    }

    void unrestoredCallEndsAtTheDeadline() {
        QFETCH(QString, obstacle);
        RecoveryHarness h;
        QVERIFY(h.establish());
        h.agent.networkChanged();
        const qint64 changed = h.clock.now();
        int refusals = 0;
        if (obstacle != QLatin1String("closed"))
            QVERIFY(h.reconnect());
        while (h.clock.now() - changed < PathRecovery::kDeadlineMs - 100) {
            if (obstacle == QLatin1String("refused"))
                while (auto reinvite = h.next("INVITE")) {
                    h.peer().sendMessage(CallHarness::reply(*reinvite, 500));
                    ++refusals;
                }
            h.clock.advance(100);
            QVERIFY(!h.call->isEnded());
        }
        if (obstacle == QLatin1String("refused"))
            QVERIFY(refusals > 1); // asked again after each refusal
        h.clock.advance(100);
        QVERIFY(h.call->isEnded());
        const CallEvent& last = h.callEvents.last().second;
        QCOMPARE(last.kind, Kind::Ended);
        QCOMPARE(last.cause, CallCause::ConnectionError);
        QVERIFY(!last.failureDetail.isEmpty());
        letQueuedWorkRun();
        for (const auto& session : h.media.sessions())
            QVERIFY(!session->alive);
    }

    // The far end restarts ICE (new credentials in its re-INVITE): a new transport answers, with credentials
    // of its own; an offer with the credentials it had (hold, a refresh) stays with the transport there is.
    void farEndIceRestartIsAnsweredWithARestart() {
        RecoveryHarness h;
        QVERIFY(h.establish());
        const auto firstSession = h.media.last();

        SipMessage refresh = h.peerRequest("INVITE");
        refresh.setBody(FakeMediaFactory::sdp(MediaDirection::SendRecv), "application/sdp");
        h.peer().sendMessage(refresh);
        auto ok = h.finalResponse();
        QVERIFY(ok);
        QCOMPARE(ok->statusCode(), 200);
        QCOMPARE(h.media.sessions().size(), 1);
        h.peer().sendMessage(h.peerRequest("ACK", refresh.cseq()));

        SipMessage restart = h.peerRequest("INVITE");
        restart.setBody(RecoveryHarness::sdpWithUfrag("peer-restarted"), "application/sdp");
        h.peer().sendMessage(restart);
        ok = h.finalResponse();
        QVERIFY(ok);
        QCOMPARE(ok->statusCode(), 200);
        QCOMPARE(h.media.sessions().size(), 2);
        QCOMPARE(h.media.last()->remoteDescriptions, QList<QByteArray>{restart.body()});
        QVERIFY(iceUfrag(ok->body()) != iceUfrag(h.ourInvite.body()));
        h.peer().sendMessage(h.peerRequest("ACK", restart.cseq()));
        letQueuedWorkRun();
        QVERIFY(!firstSession->alive);
        QVERIFY(!h.call->isEnded());
    }
};

QTEST_GUILESS_MAIN(PathRecoveryTest)
#include "tst_pathrecovery.moc"
