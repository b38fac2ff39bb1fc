/*
 * Runs calls between three registered agents through a PBX process and checks how they are
 * answered, refused, canceled, held, transferred and replaced. The account service starts first
 * because the PBX is given its database file, and the agents register last; all of them are shared
 * by the tests. Before each test the recorded call events and received frames are cleared, but
 * calls and sent frames are not, so a test has to end the calls it made. ring() and establish()
 * supply both ends of a call, with a null pointer where a step failed. Where the agent's own
 * methods are not enough, a test reads raw frames or sends and rewrites them through the probe's
 * transport.
 */
#include "agentprobe.h"

#include <QRegularExpression>
#include <QTest>
#include <pbxprocess.h>
#include <sipua/internal/parser.h>
#include <serviceprocess.h>

namespace sipua = merovox::sipua;

using namespace merovox::sipua;
using namespace merovox::pbx;
using namespace merovox::accountservice;
using Kind = CallEvent::Kind;

// Three members call each other through the local PBX (Kamailio); media is a fake, the signalling is real.
namespace {

// Searches from the newest frame back, so after a hold it finds the re-INVITE and not the INVITE
// that set up the call. Empty if nothing matches. The probe must have connected before, as the
// transport is null until then.
QByteArray lastSent(const AgentProbe& probe, const QByteArray& start) {
    for (auto it = probe.transport->sent.crbegin(); it != probe.transport->sent.crend(); ++it)
        if (it->startsWith(start))
            return *it;
    return {};
}

// The request again as a new transaction: another CSeq number and branch.
QByteArray withCseq(const QByteArray& request, quint32 cseq) {
    QByteArray copy = request;
    // The line break in front ties the match to the header line, and the method after the number
    // stays as it was.
    static const QRegularExpression CseqLine(QStringLiteral("\r\nCSeq: *\\d+ "));
    // Stops at a semicolon, comma or line end, so the other Via parameters survive. The prefix
    // z9hG4bK is kept because RFC 3261 requires it of every branch; for CSeq 8 the result is
    // "branch=z9hG4bKoverlap8".
    static const QRegularExpression Branch(QStringLiteral("branch=z9hG4bK[^;,\\r]*"));
    QString text = QString::fromUtf8(copy);
    text.replace(CseqLine, QStringLiteral("\r\nCSeq: %1 ").arg(cseq));
    text.replace(Branch, QStringLiteral("branch=z9hG4bKoverlap%1").arg(cseq));
    return text.toUtf8();
}

} // namespace

// Qt Test runs the slots in the order they are declared. The test that stops Sam's agent stands
// last because nothing starts that agent again.
class KamailioCallsTest : public QObject {
    Q_OBJECT
private:
    AccountServiceProcess m_accounts;
    std::unique_ptr<PbxProcess> m_pbx;
    std::unique_ptr<AgentProbe> m_alex; // 201
    std::unique_ptr<AgentProbe> m_sam;  // 202
    std::unique_ptr<AgentProbe> m_kim;  // 203

    // start() only begins the connection, so this waits for the PBX to accept the registration.
    // Returns null if that does not happen in time, which the caller has to check.
    std::unique_ptr<AgentProbe> registered(const QString& user) {
        auto probe = std::make_unique<AgentProbe>();
        probe->agent.start(AgentProbe::settings(m_pbx->wsUrl(), user, AccountServiceProcess::demoPassword()));
        if (!probe->waitForRegistration(RegistrationEvent::Registered))
            return nullptr;
        return probe;
    }

    // Alex calls Sam; Sam's side of the call once it rings there.
    std::pair<Call*, Call*> ring() {
        // Sam's side is found by the newest CallInitiation he recorded, which is this call only
        // because init() emptied his list. Either pointer can be null.
        Call* outgoing = m_alex->agent.call(QStringLiteral("202"), std::make_shared<testing::FakeStream>());
        Call* incoming = m_sam->waitForCallEvent(Kind::CallInitiation);
        return {outgoing, incoming};
    }

    // Waits for Confirmed on both sides, since each agent reports it for itself and a test may act
    // from either end next. Any failure gives two null pointers.
    std::pair<Call*, Call*> establish() {
        auto [outgoing, incoming] = ring();
        if (!outgoing || !incoming)
            return {};
        incoming->answer(std::make_shared<testing::FakeStream>());
        if (!m_alex->waitForCallEvent(Kind::Confirmed) || !m_sam->waitForCallEvent(Kind::Confirmed))
            return {};
        return {outgoing, incoming};
    }

private slots:
    // The order matters: the PBX is built on the account service's database file, and the agents
    // need a running PBX to register with.
    void initTestCase() {
        QString error;
        QVERIFY2(m_accounts.start(&error), qPrintable(error));
        m_pbx = std::make_unique<PbxProcess>(m_accounts.databaseFile());
        QVERIFY2(m_pbx->start(&error), qPrintable(error));
        m_alex = registered(QStringLiteral("201"));
        m_sam = registered(QStringLiteral("202"));
        m_kim = registered(QStringLiteral("203"));
        QVERIFY(m_alex && m_sam && m_kim);
    }

    // Runs before every test. Without it, a wait for Ended or Confirmed would return at once on an
    // event of the test before, along with that test's call.
    void init() {
        for (AgentProbe* probe : {m_alex.get(), m_sam.get(), m_kim.get()}) {
            probe->callEvents.clear();
            probe->frames.clear();
        }
    }

    void answeredCallEndsWithBye() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        QCOMPARE(incoming->remoteIdentity(), QStringLiteral("201"));
        QCOMPARE(incoming->remoteDisplayName(), QStringLiteral("Member 201"));
        // Only the beginning is compared, so the callee's id may carry something more after the
        // caller's.
        QVERIFY(incoming->id().startsWith(outgoing->id()));
        QVERIFY(m_alex->lastEvent(Kind::Progress));
        QVERIFY(outgoing->hangup());
        QVERIFY(m_sam->waitForCallEvent(Kind::Ended));
        QCOMPARE(m_sam->lastEvent(Kind::Ended)->originator, sipua::Originator::Remote);
    }

    void rejectedCallFailsAtTheCaller() {
        auto [outgoing, incoming] = ring();
        QVERIFY(outgoing && incoming);
        // Hanging up a call that still rings here refuses it: the caller sees status 480, while
        // the callee's own event gives the cause Rejected.
        QVERIFY(incoming->hangup());
        QVERIFY(m_alex->waitForCallEvent(Kind::Failed));
        QCOMPARE(m_alex->lastEvent(Kind::Failed)->statusCode, 480);
        QCOMPARE(m_sam->lastEvent(Kind::Failed)->cause, sipua::CallCause::Rejected);
    }

    void canceledCallFailsAtTheCallee() {
        auto [outgoing, incoming] = ring();
        QVERIFY(outgoing && incoming);
        // RFC 3261 lets a CANCEL go out only after a provisional response, so Alex hangs up once
        // he has seen progress.
        QVERIFY(m_alex->waitForCallEvent(Kind::Progress));
        QVERIFY(outgoing->hangup());
        QVERIFY(m_sam->waitForCallEvent(Kind::Failed));
        QCOMPARE(m_sam->lastEvent(Kind::Failed)->cause, sipua::CallCause::Canceled);
        QVERIFY(m_alex->waitForCallEvent(Kind::Failed));
        QCOMPARE(m_alex->lastEvent(Kind::Failed)->cause, sipua::CallCause::Canceled);
    }

    void holdInfoAndResume() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        QVERIFY(outgoing->hold());
        QVERIFY(m_alex->waitForCallEvent(Kind::Hold));
        QVERIFY(m_sam->waitForCallEvent(Kind::Hold));
        QCOMPARE(m_sam->lastEvent(Kind::Hold)->originator, sipua::Originator::Remote);

        QVERIFY(outgoing->sendInfo("application/dtmf-relay", "Signal=5\r\nDuration=10"));
        // No call event is checked for the INFO; the raw frame at Sam's end shows that it came
        // through the PBX with its body unchanged.
        QVERIFY(QTest::qWaitFor([&] {
            return std::any_of(m_sam->frames.cbegin(), m_sam->frames.cend(), [](const QByteArray& frame) {
                return frame.startsWith("INFO ") && frame.endsWith("Signal=5\r\nDuration=10");
            });
        }));

        QVERIFY(outgoing->unhold());
        QVERIFY(m_alex->waitForCallEvent(Kind::Unhold));
        QVERIFY(m_sam->waitForCallEvent(Kind::Unhold));
        QVERIFY(incoming->hangup());
        QVERIFY(m_alex->waitForCallEvent(Kind::Ended));
    }

    // Both sides hold at once: each re-INVITE meets the other's on its way, each is answered 491 (RFC 3261
    // section 14.2), and both sides try again after their random waits until both holds are through.
    void crossingReinvitesAreAnswered491AndRetried() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        // The event loop does not run between the two holds, so neither agent can have read the
        // other's re-INVITE when it is asked for its own.
        QVERIFY(outgoing->hold());
        QVERIFY(incoming->hold());
        // The limit of 20 s leaves room for the random waits and further tries. The state is
        // polled because each side may get through at a different time.
        QVERIFY(QTest::qWaitFor([&] { return outgoing->isOnHold() && incoming->isOnHold(); }, 20000));
        QVERIFY(m_alex->received("SIP/2.0 491 ") > 0);
        QVERIFY(m_sam->received("SIP/2.0 491 ") > 0);
        QVERIFY(incoming->hangup());
        QVERIFY(m_alex->waitForCallEvent(Kind::Ended));
    }

    // A far end that does not wait for its re-INVITE's answer sends a hundred more; the callee's engine is
    // still making the answer to the first. Each of the others comes back "500" with a Retry-After (RFC 3261
    // section 14.2) instead of the 488 of an engine asked twice at once, and the first is answered once
    // ready.
    void reinvitesOverlappingTheOneBeingAnsweredComeAgainLater() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        // From here Sam's fake media keeps its descriptions back, which leaves the first re-INVITE
        // unanswered until releaseDescriptions(). It has to come after establish(), which needs a
        // description to answer the call.
        m_sam->media.holdDescriptions();
        // The INVITE that set up the call is already counted, so the wait below looks for growth
        // and not for a first INVITE.
        const qsizetype invitesAtSam = m_sam->received("INVITE ");
        QVERIFY(outgoing->hold());
        QVERIFY(QTest::qWaitFor([&] { return m_sam->received("INVITE ") > invitesAtSam; }));
        const QByteArray reinvite = lastSent(*m_alex, "INVITE ");
        const auto cseq = parseMessage(reinvite)->cseq();

        constexpr int Overlapping = 100;
        // The numbers rise by one: if the agent's re-INVITE had CSeq 5, the copies have 6 to 105.
        // They must rise, because RFC 3261 also has a request with too low a number answered 500,
        // which would hide what is tested here.
        for (int i = 1; i <= Overlapping; ++i)
            m_alex->transport->sendText(withCseq(reinvite, cseq + quint32(i)));
        // Exactly 100: the agent's own re-INVITE must not be among those refused.
        QVERIFY(QTest::qWaitFor([&] { return m_alex->received("SIP/2.0 500 ") == Overlapping; }, 20000));
        for (const QByteArray& frame : std::as_const(m_alex->frames)) {
            if (!frame.startsWith("SIP/2.0 500 "))
                continue;
            const auto response = parseMessage(frame);
            QVERIFY(response);
            // toInt() gives 0 for a missing header too, which would pass the limit of 10, so the
            // size is checked as well.
            const int retryAfter = response->header("Retry-After").toInt();
            QVERIFY2(response->header("Retry-After").size() > 0 && retryAfter <= 10, frame.constData());
        }
        QCOMPARE(m_alex->received("SIP/2.0 488 "), 0);

        m_sam->media.releaseDescriptions();
        QVERIFY(QTest::qWaitFor([&] { return outgoing->isOnHold(); }));
        // Sam hangs up, not Alex: the copies went past Alex's agent, so its own next request would
        // carry a CSeq below those Sam has already seen.
        QVERIFY(incoming->hangup());
        QVERIFY(m_alex->waitForCallEvent(Kind::Ended));
    }

    void referReachesTheTransfereeWhoCallsTheTarget() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        QVERIFY(outgoing->refer(QStringLiteral("203")));
        QVERIFY(m_sam->waitForCallEvent(Kind::Refer));
        // Alex gave only the number; the event carries a full SIP address, which Sam can pass to
        // call() as it is.
        const QString target = m_sam->lastEvent(Kind::Refer)->referTarget;
        QCOMPARE(target, QStringLiteral("sip:203@demo.merovox.test"));
        // The transferee declines here, so the transferor keeps its call.
        QTest::qWait(300);
        QVERIFY(!outgoing->isEnded());

        // This is a second call of Sam's beside the one with Alex, so each has to be hung up on
        // its own below.
        Call* onward = m_sam->agent.call(target, nullptr);
        QVERIFY(onward);
        Call* ringing = m_kim->waitForCallEvent(Kind::CallInitiation);
        QVERIFY(ringing);
        QCOMPARE(ringing->remoteIdentity(), QStringLiteral("202"));
        QVERIFY(ringing->hangup());
        QVERIFY(outgoing->hangup());
        QVERIFY(m_sam->waitForCallEvent(Kind::Ended));
    }

    // Kim's INVITE to Sam carries a Replaces header naming Sam's call with Alex, as the PBX relays it:
    // the true dialog is taken over (Alex's call ends, Sam's goes on with Kim), anything else is refused.
    void replacesThroughThePbx_data() {
        // The names in braces stand for values known only once the call is up. The tags are named
        // as Sam sees them: RFC 3891 matches to-tag with the receiver's own tag and from-tag with
        // the other side's.
        QTest::addColumn<QByteArray>("replaces");
        QTest::addColumn<int>("status");
        QTest::newRow("the dialog") << QByteArray("{cid};to-tag={sam};from-tag={alex}") << 200;
        QTest::newRow("forged to-tag") << QByteArray("{cid};to-tag=forged;from-tag={alex}") << 481;
        QTest::newRow("forged Call-ID") << QByteArray("forged;to-tag={sam};from-tag={alex}") << 481;
        // early-only asks for a dialog that is not yet confirmed. This one is already answered, so
        // it is refused as busy although all its ids are right.
        QTest::newRow("early-only") << QByteArray("{cid};to-tag={sam};from-tag={alex};early-only") << 486;
    }

    void replacesThroughThePbx() {
        QFETCH(QByteArray, replaces);
        QFETCH(int, status);
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        const auto invite = parseMessage(lastSent(*m_alex, "INVITE "));
        QVERIFY(invite);
        QByteArray samTag;
        // Alex's INVITE gives the Call-ID and his own tag, but Sam's tag first appears in the 200
        // to it. The method is checked because other requests get a 200 too.
        for (const QByteArray& frame : std::as_const(m_alex->frames))
            if (const auto response = parseMessage(frame); response && response->isResponse() &&
                                                           response->statusCode() == 200 &&
                                                           response->cseqMethod() == "INVITE")
                samTag = response->toTag();
        QVERIFY(!samTag.isEmpty());
        // With Call-ID "abc" and the tags "s1" and "a1", the first row becomes
        // "abc;to-tag=s1;from-tag=a1". A forged row lacks one of the names, and replacing what is
        // not there changes nothing.
        replaces.replace("{cid}", invite->callId()).replace("{sam}", samTag).replace("{alex}", invite->fromTag());
        // Set before Kim calls, and limited to INVITEs so that her other requests go out as they
        // are. The header text is captured by value.
        m_kim->transport->rewrite = [replaces](const QByteArray& frame) {
            if (!frame.startsWith("INVITE "))
                return frame;
            QByteArray changed = frame;
            // Goes in right behind the request line, past its two-character line end.
            // Content-Length stays true because it counts the body alone.
            changed.insert(changed.indexOf("\r\n") + 2, "Replaces: " + replaces + "\r\n");
            return changed;
        };
        Call* taking = m_kim->agent.call(QStringLiteral("202"), std::make_shared<testing::FakeStream>());
        QVERIFY(taking);
        if (status == 200) {
            QVERIFY(m_kim->waitForCallEvent(Kind::Confirmed));
            QVERIFY(m_sam->waitForCallEvent(Kind::Replaced));
            QVERIFY(m_alex->waitForCallEvent(Kind::Ended));
            QCOMPARE(m_alex->lastEvent(Kind::Ended)->cause, sipua::CallCause::Bye);
            // Sam keeps the same Call object; only the party at its other end has changed from 201
            // to 203.
            QCOMPARE(incoming->remoteIdentity(), QStringLiteral("203"));
            QVERIFY(!incoming->isEnded());
            QVERIFY(taking->hangup());
            QVERIFY(m_sam->waitForCallEvent(Kind::Ended));
        } else {
            QVERIFY(m_kim->waitForCallEvent(Kind::Failed));
            QCOMPARE(m_kim->lastEvent(Kind::Failed)->statusCode, status);
            QVERIFY(!m_sam->lastEvent(Kind::Replaced));
            // A refused INVITE must leave no trace at Sam's: each event he recorded belongs to the
            // call with Alex.
            QVERIFY(std::all_of(m_sam->callEvents.cbegin(), m_sam->callEvents.cend(),
                                [&](const auto& entry) { return entry.first == incoming; }));
            QVERIFY(!outgoing->isEnded() && !incoming->isEnded());
            QCOMPARE(incoming->remoteIdentity(), QStringLiteral("201"));
            QVERIFY(outgoing->hangup());
            QVERIFY(m_sam->waitForCallEvent(Kind::Ended));
        }
        // Kim's transport outlives this test, so a rewrite left in place would add the old header
        // to her later INVITEs.
        m_kim->transport->rewrite = {};
    }

    void stopEndsTheCallForTheFarEnd() {
        auto [outgoing, incoming] = establish();
        QVERIFY(outgoing && incoming);
        m_sam->agent.stop();
        QVERIFY(m_alex->waitForCallEvent(Kind::Ended));
        QVERIFY(incoming->isEnded());
        QVERIFY(m_sam->waitForDisconnect());
    }

    // The agents go while the PBX still runs, and the PBX goes before the account service whose
    // database it was given.
    void cleanupTestCase() {
        m_alex.reset();
        m_sam.reset();
        m_kim.reset();
        m_pbx.reset();
        m_accounts.stop();
    }
};

QTEST_GUILESS_MAIN(KamailioCallsTest)
#include "tst_kamailiocalls.moc"
