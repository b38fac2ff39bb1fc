/*
 * Drives a user agent through whole calls against a scripted peer and a fake media engine on a
 * manual clock. A typical test builds its own harness, registers, brings a call to some state with
 * outgoing or incoming, then plays the far end by feeding in SIP messages and compares what the
 * agent sent with the events it reported. The order of reads matters: next throws away the
 * requests before the one it looks for, so a test that cares what comes first uses takeMessage or
 * clears the queue beforehand. Timer tests stop one millisecond short of a deadline and then step
 * onto it, which shows that nothing was sent early.
 */
#include "callharness.h"

#include <sipua/internal/targeturi.h>

#include <QSignalSpy>

namespace sipua = merovox::sipua;

using namespace merovox::sipua;
using sipua::testing::FakeMediaFactory;
using Kind = CallEvent::Kind;

namespace {

// The body carries the media's own address and port, as the fake engine states them.
bool statesTheMediaAddress(const QByteArray& body) {
    return body.contains("\r\nc=IN IP4 127.0.0.1\r\n") && body.contains("\r\nm=audio 40000 ");
}

} // namespace

// A slot ending in _data fills the table for the test of the same name, which then runs once per
// row. The harness is a local variable in each test that uses one, so no call or registration
// carries over from one row to the next.
class CallsTest : public QObject {
    Q_OBJECT
private slots:
    void completesDialledTargets_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("uri"); // empty: refused
        QTest::newRow("extension") << QStringLiteral("202") << QByteArray("sip:202@demo.merovox.test");
        // Dots, hyphens and brackets go and the digits between them stay, so "030-123.45(6)"
        // becomes 030123456.
        QTest::newRow("separators dropped")
            << QStringLiteral("030-123.45(6)") << QByteArray("sip:030123456@demo.merovox.test");
        QTest::newRow("international")
            << QStringLiteral("+1.555.0100") << QByteArray("sip:+15550100@demo.merovox.test");
        // Text that is no number is not stripped but escaped, so the space turns into %20.
        QTest::newRow("other text is a user part")
            << QStringLiteral("front desk") << QByteArray("sip:front%20desk@demo.merovox.test");
        QTest::newRow("sip uri") << QStringLiteral("sip:bob@other.test") << QByteArray("sip:bob@other.test");
        // A target with a host keeps it; the account's domain is added only where none was given.
        QTest::newRow("user at host") << QStringLiteral("bob@other.test") << QByteArray("sip:bob@other.test");
        QTest::newRow("empty") << QStringLiteral("  ") << QByteArray();
        // Dropping the separators leaves nothing to dial, so the target is refused instead of
        // becoming an address without a user.
        QTest::newRow("only separators") << QStringLiteral("-.()") << QByteArray();
    }

    void completesDialledTargets() {
        QFETCH(QString, target);
        QFETCH(QByteArray, uri);
        // The second argument is the account's own address, which lends its domain to bare
        // targets. A refusal comes back as an empty result and is compared as an empty array, as
        // the table states it.
        const auto result = targetUri(target, *SipUri::parse("sip:201@demo.merovox.test"));
        QCOMPARE(result ? result->serialize() : QByteArray(), uri);
    }

    void outgoingCallFromInviteToBye() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.outgoing();
        QVERIFY(call);
        QCOMPARE(call->direction(), Call::Direction::Outgoing);
        QCOMPARE(call->remoteIdentity(), QStringLiteral("202"));
        // The INVITE goes to the completed address, while remoteIdentity above shows just the user
        // part.
        QCOMPARE(h.ourInvite.requestUri(), "sip:202@demo.merovox.test");
        QCOMPARE(h.ourInvite.header("Content-Type"), "application/sdp");
        QVERIFY(h.ourInvite.body().contains("a=sendrecv"));
        QVERIFY(statesTheMediaAddress(h.ourInvite.body()));
        QCOMPARE(h.ourInvite.header("Session-Expires"), "1800");
        QCOMPARE(h.ourInvite.header("Min-SE"), "90");
        QVERIFY(h.ourInvite.header("Supported").contains("timer"));
        // Only the start of the text is compared, so the version after it may change freely.
        QVERIFY(h.ourInvite.header("User-Agent").startsWith("Merovox MacOS v"));
        // For an outgoing call the stream is reported before Accepted; an incoming call, in
        // incomingCallRingsAndIsAnswered, has them the other way round.
        QCOMPARE(h.kinds(), (QList<Kind>{Kind::CallInitiation, Kind::Connecting, Kind::Progress, Kind::Stream,
                                         Kind::Accepted, Kind::Confirmed}));
        // Index 3 is the Stream event of the list above.
        QCOMPARE(h.callEvents[3].second.originator, Originator::Remote);
        QCOMPARE(h.media.last()->remoteDescriptions.size(), 1);
        QVERIFY(call->isEstablished());

        QVERIFY(call->hangup());
        const auto bye = h.next("BYE");
        QVERIFY(bye);
        // Inside the dialog a request is addressed to the far end's Contact, no longer to the
        // dialled address, and the proxy on the path moves into Route.
        QCOMPARE(bye->requestUri(), "sip:202@peer.invalid;transport=ws");
        QCOMPARE(bye->header("Route"), "<sip:127.0.0.1:5060;transport=ws;lr>");
        QCOMPARE(bye->toTag(), "peer-tag");
        // The peer has not answered the BYE, yet the call already counts as ended.
        QCOMPARE(h.callEvents.last().second.kind, Kind::Ended);
        QCOMPARE(h.callEvents.last().second.originator, Originator::Local);
        QVERIFY(!call->hangup()); // ending an ended call changes nothing
        QVERIFY(!h.peer().takeMessage());
    }

    void outgoingCallAnswersProxyChallenge() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        // The call is made without the harness's outgoing helper, because the challenge has to be
        // the peer's first reply.
        QVERIFY(h.agent.call(QStringLiteral("202"), nullptr));
        const auto first = h.next("INVITE");
        QVERIFY(first);
        h.peer().sendMessage(testing::answer(
            *first, 407, {{"Proxy-Authenticate", "Digest realm=\"demo.merovox.test\", nonce=\"n\""}}));
        // A refusal of an INVITE has to be acknowledged before the request is tried again. As next
        // discards what precedes its match, finding the ACK first and the INVITE after it also
        // proves their order.
        QVERIFY(h.next("ACK"));
        const auto second = h.next("INVITE");
        QVERIFY(second);
        // The second INVITE is a new transaction of the same call attempt: the CSeq goes up by
        // one, while Call-ID, From tag and the offer in the body stay as they were.
        QCOMPARE(second->cseq(), first->cseq() + 1);
        QCOMPARE(second->callId(), first->callId());
        QCOMPARE(second->fromTag(), first->fromTag());
        QVERIFY(second->header("Proxy-Authorization").contains("username=\"201\""));
        QCOMPARE(second->body(), first->body());
    }

    // A 407 to an INVITE gets the password's response only for the account's own realms: its SIP domain and
    // the realm its registrar challenged REGISTER with. Anyone else on the path could guess the password
    // from it offline; the call fails as the challenge's refusal instead.
    void outgoingCallAnswersOnlyOwnRealms_data() {
        QTest::addColumn<QByteArray>("registrarRealm"); // empty: REGISTER is not challenged
        QTest::addColumn<QByteArray>("callRealm");
        QTest::addColumn<bool>("answered");
        QTest::newRow("the SIP domain") << QByteArray() << QByteArray("demo.merovox.test") << true;
        // The domain is compared without regard to case.
        QTest::newRow("the SIP domain in other case")
            << QByteArray() << QByteArray("Demo.Merovox.TEST") << true;
        QTest::newRow("the registrar's own realm")
            << QByteArray("pbx.internal") << QByteArray("pbx.internal") << true;
        QTest::newRow("another realm") << QByteArray() << QByteArray("evil.example") << false;
        QTest::newRow("another realm after a registrar realm")
            << QByteArray("pbx.internal") << QByteArray("evil.example") << false;
        // A comparison that only looked for the domain inside the realm would accept this one.
        QTest::newRow("a realm with the domain inside")
            << QByteArray() << QByteArray("demo.merovox.test.evil.example") << false;
        // Both realms are empty here, so a registrar realm that was never learned must not count
        // as equal to a missing one.
        QTest::newRow("no realm") << QByteArray() << QByteArray() << false;
    }

    void outgoingCallAnswersOnlyOwnRealms() {
        QFETCH(QByteArray, registrarRealm);
        QFETCH(QByteArray, callRealm);
        QFETCH(bool, answered);
        CallHarness h;
        // Registered step by step instead of with startRegistered, because some rows put a
        // challenge in between.
        QVERIFY(h.agent.start(h.settings()));
        h.peer().accept();
        auto request = h.next("REGISTER");
        QVERIFY(request);
        if (!registrarRealm.isEmpty()) {
            // This challenge is how the agent learns the registrar's realm. It answers with a
            // second REGISTER, and that one, now held in request, is the one to accept below.
            h.peer().sendMessage(testing::answer(
                *request, 401,
                {{"WWW-Authenticate", "Digest realm=\"" + registrarRealm + "\", nonce=\"r\""}}));
            request = h.next("REGISTER");
            QVERIFY(request);
            QVERIFY(request->header("Authorization").contains("realm=\"" + registrarRealm + '"'));
        }
        h.peer().sendMessage(CallHarness::registered(*request));
        QVERIFY(h.agent.isRegistered());

        QVERIFY(h.agent.call(QStringLiteral("202"), nullptr));
        const auto first = h.next("INVITE");
        QVERIFY(first);
        h.peer().sendMessage(testing::answer(
            *first, 407, {{"Proxy-Authenticate", "Digest realm=\"" + callRealm + "\", nonce=\"n\""}}));
        // The refusal is acknowledged in both cases; only the INVITE after it depends on the
        // realm.
        QVERIFY(h.next("ACK"));
        // Empty when no further INVITE was sent, so its presence alone says whether the agent
        // answered the challenge.
        const auto second = h.next("INVITE");
        QCOMPARE(bool(second), answered);
        if (answered) {
            QVERIFY(second->header("Proxy-Authorization").contains("realm=\"" + callRealm + '"'));
            return;
        }
        QCOMPARE(h.callEvents.last().second.kind, Kind::Failed);
        QCOMPARE(h.callEvents.last().second.cause, CallCause::AuthenticationError);
        QCOMPARE(h.callEvents.last().second.statusCode, 407);
    }

    void outgoingFailuresCarryTheirCause_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<CallCause>("cause");
        QTest::addColumn<QString>("text");
        QTest::newRow("486") << 486 << CallCause::Busy << QStringLiteral("Busy");
        // Two status codes share one cause, so the event also carries the code itself, which the
        // test compares separately.
        QTest::newRow("600") << 600 << CallCause::Busy << QStringLiteral("Busy");
        QTest::newRow("404") << 404 << CallCause::NotFound << QStringLiteral("Not Found");
        QTest::newRow("480") << 480 << CallCause::Unavailable << QStringLiteral("Unavailable");
        QTest::newRow("603") << 603 << CallCause::Rejected << QStringLiteral("Rejected");
        QTest::newRow("408") << 408 << CallCause::RequestTimeout << QStringLiteral("Request Timeout");
        QTest::newRow("488") << 488 << CallCause::IncompatibleSdp << QStringLiteral("Incompatible SDP");
        QTest::newRow("302") << 302 << CallCause::Redirected << QStringLiteral("Redirected");
        QTest::newRow("407") << 407 << CallCause::AuthenticationError << QStringLiteral("Authentication Error");
        QTest::newRow("484") << 484 << CallCause::AddressIncomplete << QStringLiteral("Address Incomplete");
        QTest::newRow("503") << 503 << CallCause::ConnectionError << QStringLiteral("Connection Error");
        // A failure code without a cause of its own falls to the general one.
        QTest::newRow("500") << 500 << CallCause::SipFailureCode << QStringLiteral("SIP Failure Code");
    }

    void outgoingFailuresCarryTheirCause() {
        QFETCH(int, status);
        QFETCH(CallCause, cause);
        QFETCH(QString, text);
        CallHarness h;
        QVERIFY(h.startRegistered());
        // The failure arrives after ringing, so the call has already seen a provisional answer
        // when it is refused.
        Call* call = h.outgoing("ringing");
        QVERIFY(call);
        h.peer().sendMessage(CallHarness::reply(h.ourInvite, status));
        QVERIFY(h.next("ACK"));
        QCOMPARE(h.callEvents.last().second.kind, Kind::Failed);
        QCOMPARE(h.callEvents.last().second.cause, cause);
        QCOMPARE(h.callEvents.last().second.causeText(), text);
        QCOMPARE(h.callEvents.last().second.statusCode, status);
        QVERIFY(call->isEnded());
    }

    void cancelBeforeTheAnswer_data() {
        // Decides which final answer the peer gives to the INVITE after it has confirmed the
        // CANCEL.
        QTest::addColumn<bool>("answerCrosses"); // the 200 crosses our CANCEL
        QTest::newRow("487") << false;
        QTest::newRow("200 crossing the CANCEL") << true;
    }

    void cancelBeforeTheAnswer() {
        QFETCH(bool, answerCrosses);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.outgoing("ringing");
        // Before an answer there is no established dialog to end with BYE, so hanging up has to
        // cancel the pending INVITE.
        QVERIFY(call->hangup());
        const auto cancel = h.next("CANCEL");
        QVERIFY(cancel);
        // The peer finds the INVITE to cancel by its branch, CSeq number and request URI, so a
        // difference in one of them would leave the far end ringing.
        QCOMPARE(cancel->topViaBranch(), h.ourInvite.topViaBranch());
        QCOMPARE(cancel->cseq(), h.ourInvite.cseq());
        QCOMPARE(cancel->requestUri(), h.ourInvite.requestUri());
        // This 200 confirms the CANCEL only; the INVITE still needs a final answer of its own,
        // which follows below.
        h.peer().sendMessage(testing::answer(*cancel, 200));
        if (answerCrosses) {
            // The peer had picked up before the CANCEL reached it, so a call exists there. It has
            // to be acknowledged and then ended with BYE, or the far end would stay in it.
            h.peer().sendMessage(
                CallHarness::reply(h.ourInvite, 200, FakeMediaFactory::sdp(MediaDirection::SendRecv)));
            QVERIFY(h.next("ACK"));
            QVERIFY(h.next("BYE"));
        } else {
            h.peer().sendMessage(CallHarness::reply(h.ourInvite, 487));
            QVERIFY(h.next("ACK"));
        }
        QCOMPARE(h.callEvents.last().second.kind, Kind::Failed);
        QCOMPARE(h.callEvents.last().second.cause, CallCause::Canceled);
        // The call fails once, whether a 487 or a 200 comes after the hang-up, and the late 200
        // never shows as an accepted call.
        QCOMPARE(h.kinds().count(Kind::Failed), 1);
        QVERIFY(!h.kinds().contains(Kind::Accepted));
    }

    void hangingUpOnAnnouncementSendsNoInvite() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        // The REGISTER exchange is removed so that it cannot be mistaken for traffic of the call.
        h.peer().clearSent();
        // The handler runs inside agent.call, before the INVITE is out, so the agent has to notice
        // on return from the signal that the call is already over.
        QObject::connect(&h.agent, &UserAgent::callEvent, [](Call* call, const CallEvent& event) {
            if (event.kind == Kind::CallInitiation)
                call->hangup();
        });
        // The caller still gets a call object, although the call ended while it was being made.
        QVERIFY(h.agent.call(QStringLiteral("202"), nullptr));
        QVERIFY(!h.next("INVITE"));
        QCOMPARE(h.kinds(), (QList<Kind>{Kind::CallInitiation, Kind::Failed}));
        QCOMPARE(h.callEvents.last().second.cause, CallCause::Canceled);
    }

    void callingNeedsAConnection() {
        CallHarness h;
        QStringList errors;
        QObject::connect(&h.agent, &UserAgent::agentError,
                         [&](const QString& error) { errors.append(error); });
        // Refused twice for the same reason: here the agent was not started, and below it is
        // started but the peer has not yet accepted the connection.
        QVERIFY(!h.agent.call(QStringLiteral("202"), nullptr));
        QVERIFY(h.agent.start(AgentHarness::settings()));
        QVERIFY(!h.agent.call(QStringLiteral("202"), nullptr)); // still connecting
        QCOMPARE(errors, QStringList(2, QStringLiteral("Not connected, you will need to register.")));
        // A refused attempt leaves only the error; no call is announced.
        QVERIFY(h.callEvents.isEmpty());
    }

    void incomingCallRingsAndIsAnswered() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming("ringing");
        QVERIFY(call);
        const auto trying = h.nextResponse();
        const auto ringing = h.nextResponse();
        QCOMPARE(trying->statusCode(), 100);
        QCOMPARE(ringing->statusCode(), 180);
        // The tag names our side of the dialog from the 180 on, and the 200 below must repeat it,
        // or the caller would see a second dialog.
        QVERIFY(!ringing->toTag().isEmpty());
        QVERIFY(ringing->hasHeader("Contact"));
        QCOMPARE(call->id(), QStringLiteral("incoming-1caller"));
        QCOMPARE(call->remoteIdentity(), QStringLiteral("202"));
        QCOMPARE(call->remoteDisplayName(), QStringLiteral("Sam Rivera"));
        QCOMPARE(call->directionText(), QStringLiteral("incoming"));
        QVERIFY(!call->remoteOfferHasVideo());
        QCOMPARE(h.kinds(), QList<Kind>{Kind::CallInitiation});

        auto stream = std::make_shared<testing::FakeStream>();
        QVERIFY(call->answer(stream));
        // A second answer is refused and sends nothing, so the next response read is the first
        // answer's 200.
        QVERIFY(!call->answer(stream));
        const auto ok = h.nextResponse();
        QCOMPARE(ok->statusCode(), 200);
        QCOMPARE(ok->toTag(), ringing->toTag());
        QCOMPARE(ok->header("Content-Type"), "application/sdp");
        QVERIFY(ok->body().contains("a=sendrecv"));
        QVERIFY(statesTheMediaAddress(ok->body()));
        QCOMPARE(h.media.last()->localStream, MediaStreamPtr(stream));
        // The peer's requests inside the dialog must carry the tag the agent chose, so it is
        // stored before the ACK is built.
        h.ourTag = ok->toTag();
        // The ACK repeats the number of the INVITE it belongs to, here 1, instead of taking a new
        // one.
        h.peer().sendMessage(h.peerRequest("ACK", 1));
        // Accepted follows our own 200, while Confirmed waits for the caller's ACK and so has the
        // far end as its originator.
        QCOMPARE(h.kinds(),
                 (QList<Kind>{Kind::CallInitiation, Kind::Accepted, Kind::Stream, Kind::Confirmed}));
        QCOMPARE(h.callEvents.last().second.originator, Originator::Remote);

        h.peer().sendMessage(h.peerRequest("BYE"));
        QCOMPARE(h.nextResponse()->statusCode(), 200);
        QCOMPARE(h.callEvents.last().second.kind, Kind::Ended);
        QCOMPARE(h.callEvents.last().second.originator, Originator::Remote);
    }

    void incomingCallEndsUnanswered_data() {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<int>("status");
        QTest::addColumn<CallCause>("cause");
        QTest::addColumn<QString>("text");
        // A 480 we send ourselves counts as Rejected, whereas a 480 received for an outgoing call
        // counts as Unavailable: the cause says who ended the call, not just the code.
        QTest::newRow("rejected here") << QByteArray("hangup") << 480 << CallCause::Rejected << QStringLiteral("Rejected");
        QTest::newRow("caller cancels") << QByteArray("cancel") << 487 << CallCause::Canceled << QStringLiteral("Canceled");
        QTest::newRow("no answer in 60 s") << QByteArray("wait") << 408 << CallCause::NoAnswer << QStringLiteral("No Answer");
    }

    void incomingCallEndsUnanswered() {
        QFETCH(QByteArray, how);
        QFETCH(int, status);
        QFETCH(CallCause, cause);
        QFETCH(QString, text);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming("ringing");
        // Takes the 100 and the 180 out of the queue, so the next response is the one that ends
        // the call.
        h.peer().clearSent();
        if (how == "hangup") {
            QVERIFY(call->hangup());
        } else if (how == "cancel") {
            SipMessage cancel = SipMessage::request("CANCEL", h.peerInvite.requestUri());
            // A CANCEL is matched by the headers of the request it cancels, so they are copied
            // from the INVITE. The CSeq below keeps the number 1 and changes only the method.
            for (const char* name : {"Via", "From", "To", "Call-ID"})
                cancel.addHeader(name, h.peerInvite.header(name));
            cancel.addHeader("CSeq", "1 CANCEL");
            h.peer().sendMessage(cancel);
            // Two responses follow a CANCEL: this 200 for the CANCEL itself, then the 487 for the
            // INVITE, which is read below.
            const auto cancelOk = h.nextResponse();
            QCOMPARE(cancelOk->statusCode(), 200);
            QCOMPARE(cancelOk->cseqMethod(), "CANCEL");
        } else {
            // One millisecond before the limit the call still rings, and the next one ends it.
            h.clock.advance(Call::kNoAnswerTimeoutMs - 1);
            QVERIFY(!call->isEnded());
            h.clock.advance(1);
        }
        const auto final = h.nextResponse();
        QVERIFY(final);
        QCOMPARE(final->statusCode(), status);
        // Both responses belong to the same call, and the CSeq method shows that this one settles
        // the INVITE.
        QCOMPARE(final->cseqMethod(), "INVITE");
        QCOMPARE(h.callEvents.last().second.kind, Kind::Failed);
        QCOMPARE(h.callEvents.last().second.cause, cause);
        QCOMPARE(h.callEvents.last().second.causeText(), text);
        // An answer that comes too late is refused.
        QVERIFY(!call->answer(nullptr));
    }

    void holdAndResume() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.outgoing();
        // Forgets the events of setting up the call, so the lists below begin with the hold.
        h.callEvents.clear();
        QVERIFY(call->hold());
        QVERIFY(!call->hold()); // a re-INVITE is already on its way
        auto reinvite = h.next("INVITE");
        QVERIFY(reinvite);
        QVERIFY(reinvite->body().contains("a=sendonly"));
        // Held as RFC 3264 holds, by direction: the address stays the media's.
        QVERIFY(statesTheMediaAddress(reinvite->body()));
        // The tag of the far end marks this as a re-INVITE within the call and not as a new call.
        QCOMPARE(reinvite->toTag(), "peer-tag");
        QVERIFY(h.kinds().isEmpty()); // the event follows the answer
        // The far end mirrors the direction: to our sendonly it answers recvonly.
        h.peer().sendMessage(
            CallHarness::reply(*reinvite, 200, FakeMediaFactory::sdp(MediaDirection::RecvOnly)));
        const auto ack = h.next("ACK");
        QVERIFY(ack);
        // The ACK for a 200 takes the number of the re-INVITE it confirms.
        QCOMPARE(ack->cseq(), reinvite->cseq());
        QCOMPARE(h.kinds(), QList<Kind>{Kind::Hold});
        QVERIFY(call->isOnHold());

        QVERIFY(call->unhold());
        reinvite = h.next("INVITE");
        QVERIFY(reinvite->body().contains("a=sendrecv"));
        QVERIFY(statesTheMediaAddress(reinvite->body()));
        h.peer().sendMessage(
            CallHarness::reply(*reinvite, 200, FakeMediaFactory::sdp(MediaDirection::SendRecv)));
        // Unhold joins the earlier Hold in the list, as the events were not cleared in between.
        QCOMPARE(h.kinds(), (QList<Kind>{Kind::Hold, Kind::Unhold}));
        QCOMPARE(h.callEvents.last().second.originator, Originator::Local);
    }

    void remoteHoldIsReported() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming();
        h.callEvents.clear();
        // Each round is an offer, the direction our answer has to state and the event it leads to:
        // sendonly is answered with recvonly and reported as a hold, sendrecv with sendrecv and
        // reported as its end.
        for (auto [offered, answered, kind] :
             {std::tuple{MediaDirection::SendOnly, "a=recvonly", Kind::Hold},
              std::tuple{MediaDirection::SendRecv, "a=sendrecv", Kind::Unhold}}) {
            SipMessage reinvite = h.peerRequest("INVITE");
            reinvite.setBody(FakeMediaFactory::sdp(offered), "application/sdp");
            h.peer().sendMessage(reinvite);
            const auto ok = h.nextResponse();
            QCOMPARE(ok->statusCode(), 200);
            QVERIFY(ok->body().contains(answered));
            QCOMPARE(h.callEvents.last().second.kind, kind);
            QCOMPARE(h.callEvents.last().second.originator, Originator::Remote);
        }
        // The second round lifted the hold of the first, so the flag has to be down again.
        QVERIFY(!call->isRemoteHold());
    }

    // RFC 3261 section 14.1: the owner of the Call-ID (the caller) retries after 2.1 to 4 s, the callee after
    // 0 to 2 s.
    void glareIsAnsweredWith491AndRetried_data() {
        QTest::addColumn<bool>("weCalled");
        QTest::addColumn<qint64>("earliestMs");
        QTest::addColumn<qint64>("latestMs");
        QTest::newRow("we own the Call-ID") << true << qint64(2100) << qint64(4000);
        QTest::newRow("the far end owns it") << false << qint64(0) << qint64(2000);
    }

    void glareIsAnsweredWith491AndRetried() {
        QFETCH(bool, weCalled);
        QFETCH(qint64, earliestMs);
        QFETCH(qint64, latestMs);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = weCalled ? h.outgoing() : h.incoming("established");
        QVERIFY(call);
        h.peer().clearSent();
        // Our re-INVITE is left unanswered so that the far end's, sent below, crosses it.
        QVERIFY(call->hold());
        const auto ours = h.next("INVITE");
        QVERIFY(ours);
        SipMessage theirs = h.peerRequest("INVITE");
        theirs.setBody(FakeMediaFactory::sdp(MediaDirection::SendRecv), "application/sdp");
        h.peer().sendMessage(theirs);
        QCOMPARE(h.nextResponse()->statusCode(), 491);
        // The far end refuses ours in the same way, so neither change has happened and both sides
        // have to try again.
        h.peer().sendMessage(CallHarness::reply(*ours, 491));
        QVERIFY(h.next("ACK"));
        // The hold was only asked for, so the call must not show it yet.
        QVERIFY(!call->isOnHold());
        // For the row that starts at 0 ms there is no earlier moment to check; for 2100 the clock
        // goes to 2099 and nothing may have been sent.
        if (earliestMs > 0) {
            h.clock.advance(earliestMs - 1);
            QVERIFY(!h.next("INVITE"));
        }
        // Moves on to the end of the window: after 2099 ms another 1901 make 4000. For the row
        // that starts at 0 the maximum keeps the subtraction from turning into an addition, so the
        // step is exactly 2000.
        h.clock.advance(latestMs - qMax(earliestMs - 1, qint64(0)));
        const auto retry = h.next("INVITE");
        QVERIFY(retry);
        QVERIFY(retry->body().contains("a=sendonly"));
        // The retry asks for the same hold again, but as a new request with the next number.
        QCOMPARE(retry->cseq(), ours->cseq() + 1);
    }

    // RFC 3261 section 14.2: a re-INVITE that arrives while the far end's previous one is still being
    // answered (the engine is still making the answer) comes again later: 500 with a Retry-After of 0 to 10 s.
    // Meanwhile no INVITE of ours may start either.
    void reinviteWhileTheLastIsAnsweredComesAgainLater() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming("established");
        QVERIFY(call);
        h.peer().clearSent();
        // The engine now keeps its descriptions back, which leaves the first re-INVITE without an
        // answer until they are released.
        h.media.holdDescriptions();
        SipMessage first = h.peerRequest("INVITE");
        first.setBody(FakeMediaFactory::sdp(MediaDirection::SendOnly), "application/sdp");
        h.peer().sendMessage(first);
        SipMessage second = h.peerRequest("INVITE");
        second.setBody(FakeMediaFactory::sdp(MediaDirection::SendRecv), "application/sdp");
        h.peer().sendMessage(second);
        const auto later = h.nextResponse();
        QVERIFY(later);
        QCOMPARE(later->statusCode(), 500);
        // The second request is answered before the first, so the CSeq is what tells the two
        // responses apart.
        QCOMPARE(later->cseq(), second.cseq());
        const auto retryAfter = later->header("Retry-After").toInt();
        QVERIFY2(retryAfter >= 0 && retryAfter <= 10, later->header("Retry-After").constData());
        // Our own hold is refused as well while the far end's offer is open.
        QVERIFY(!call->hold());

        h.media.releaseDescriptions();
        const auto ok = h.nextResponse();
        QVERIFY(ok);
        QCOMPARE(ok->statusCode(), 200);
        QCOMPARE(ok->cseq(), first.cseq());
        // The answer fits the first offer, sendonly; the refused second one, sendrecv, has left no
        // trace.
        QVERIFY(ok->body().contains("a=recvonly"));
        // Answered, the far end's next offer is taken.
        SipMessage again = h.peerRequest("INVITE");
        again.setBody(FakeMediaFactory::sdp(MediaDirection::SendRecv), "application/sdp");
        h.peer().sendMessage(again);
        QCOMPARE(h.nextResponse()->statusCode(), 200);
        // With both offers settled, a change from our side may start again.
        QVERIFY(call->hold());
    }

    void muteAndUnmute() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.outgoing();
        h.callEvents.clear();
        QVERIFY(call->mute());
        // Muting a muted call is refused and adds no event, so the list below holds just one
        // Muted.
        QVERIFY(!call->mute());
        QVERIFY(h.media.last()->muted);
        QVERIFY(call->unmute());
        QVERIFY(!h.media.last()->muted);
        QCOMPARE(h.kinds(), (QList<Kind>{Kind::Muted, Kind::Unmuted}));
    }

    void dtmfThroughTheMedia() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.outgoing();
        QVERIFY(call->sendDtmf(QStringLiteral("5#8")));
        // A character that is no tone is refused as a whole and adds nothing to the three tones
        // counted below.
        QVERIFY(!call->sendDtmf(QStringLiteral("x")));
        // The tones are played one after another on the clock, so it has to move before they can
        // be read.
        h.clock.advance(1000);
        const auto& tones = h.media.last()->tones;
        QCOMPARE(tones.size(), 3);
        QCOMPARE(tones[0].tone, '5');
        QCOMPARE(tones[1].tone, '#');
        QCOMPARE(tones[2].tone, '8');
        QCOMPARE(tones[0].durationMs, 100);
        // The distance from one start to the next is the tone's length of 100 ms plus the gap.
        QCOMPARE(tones[1].at - tones[0].at, 100 + Call::kDtmfGapMs);
        // The tones travel with the media, so no INFO request may go out for them.
        QVERIFY(!h.next("INFO"));
    }

    void infoOnlyOnEstablishedCalls() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* ringing = h.outgoing("ringing");
        // Refused while the call only rings. The same call object is tried again after the 200, so
        // it is the call's state that makes the difference.
        QVERIFY(!ringing->sendInfo("application/dtmf-relay", "Signal=5\r\nDuration=10"));
        h.peer().sendMessage(
            CallHarness::reply(h.ourInvite, 200, FakeMediaFactory::sdp(MediaDirection::SendRecv)));
        QVERIFY(ringing->sendInfo("application/dtmf-relay", "Signal=5\r\nDuration=10"));
        const auto info = h.next("INFO");
        QVERIFY(info);
        QCOMPARE(info->header("Content-Type"), "application/dtmf-relay");
        QCOMPARE(info->body(), "Signal=5\r\nDuration=10");
        QVERIFY(!info->hasHeader("Content-Disposition"));
        QCOMPARE(info->toTag(), "peer-tag");
    }

    void incomingInfoIsAnsweredAndReported() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming();
        QSignalSpy infos(call, &Call::infoReceived);
        SipMessage info = h.peerRequest("INFO");
        info.setBody("Signal=#\r\nDuration=10", "application/dtmf-relay");
        h.peer().sendMessage(info);
        QCOMPARE(h.nextResponse()->statusCode(), 200);
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.first().at(0).toByteArray(), "application/dtmf-relay");
        // The signal carries the content type first and then the body exactly as it arrived.
        QCOMPARE(infos.first().at(1).toByteArray(), "Signal=#\r\nDuration=10");
    }

    void telephoneEventsFromTheFarEndAreReported() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.outgoing();
        QSignalSpy tones(call, &Call::toneReceived);
        h.media.last()->receiveTone('8');
        QCOMPARE(tones.size(), 1);
        QCOMPARE(tones.first().at(0).toChar(), QLatin1Char('8'));
        call->hangup();
        // The media session is still there, as no event loop has run since the hang-up, but a tone
        // it delivers now must not be reported for the ended call.
        h.media.last()->receiveTone('9');
        QCOMPARE(tones.size(), 1);
    }

    void blindTransfer_data() {
        QTest::addColumn<QByteArray>("finalFrag");
        QTest::addColumn<bool>("ends");
        QTest::newRow("target answers") << QByteArray("SIP/2.0 200 OK\r\n") << true;
        QTest::newRow("target busy") << QByteArray("SIP/2.0 486 Busy Here\r\n") << false;
    }

    void blindTransfer() {
        QFETCH(QByteArray, finalFrag);
        QFETCH(bool, ends);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.outgoing();
        // The 202 below only says that the far end will try. How the transfer went arrives in
        // NOTIFY requests, each carrying a SIP status line as its body.
        QVERIFY(call->refer(QStringLiteral("203")));
        const auto refer = h.next("REFER");
        QVERIFY(refer);
        QCOMPARE(refer->header("Refer-To"), "<sip:203@demo.merovox.test>");
        QCOMPARE(refer->header("Referred-By"), "<sip:201@demo.merovox.test>");
        h.peer().sendMessage(testing::answer(*refer, 202));
        // The 100 is progress and leaves the subscription active; the last status closes it and
        // decides what becomes of the call.
        for (const QByteArray& frag : {QByteArray("SIP/2.0 100 Trying\r\n"), finalFrag}) {
            SipMessage notify = h.peerRequest("NOTIFY");
            notify.addHeader("Event", "refer");
            notify.addHeader("Subscription-State",
                             frag.contains("100") ? "active" : "terminated;reason=noresource");
            notify.setBody(frag, "message/sipfrag;version=2.0");
            h.peer().sendMessage(notify);
            QCOMPARE(h.nextResponse()->statusCode(), 200);
        }
        // When the target has answered, our side hangs up its own leg. When it was busy the call
        // stays up, so the two people can go on talking.
        QCOMPARE(bool(h.next("BYE")), ends);
        QCOMPARE(call->isEnded(), ends);
        if (ends)
            QCOMPARE(h.callEvents.last().second.kind, Kind::Ended);
    }

    void transferNeedsAnEstablishedCall() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.outgoing("ringing");
        // There is no established dialog yet through which the far end could be asked to call
        // somebody else.
        QVERIFY(!call->refer(QStringLiteral("203")));
        QVERIFY(!h.next("REFER"));
    }

    void incomingReferIsReported() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming();
        SipMessage refer = h.peerRequest("REFER");
        refer.addHeader("Refer-To", "<sip:203@demo.merovox.test>");
        h.peer().sendMessage(refer);
        QCOMPARE(h.nextResponse()->statusCode(), 202);
        QCOMPARE(h.callEvents.last().second.kind, Kind::Refer);
        QCOMPARE(h.callEvents.last().second.referTarget, QStringLiteral("sip:203@demo.merovox.test"));
        const auto notify = h.next("NOTIFY");
        QVERIFY(notify);
        // Nobody took the transfer on while it was being reported, so the agent declines at once.
        // The 202 had only accepted the request, and the call itself goes on.
        QCOMPARE(notify->body(), "SIP/2.0 603 Declined\r\n");
        QVERIFY(!call->isEnded());
    }

    void aTransferTakenOnIsReportedWhenItsCallEnds() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming();
        // The transfer has to be taken on inside the Refer event: once the handlers have returned
        // without doing so, the agent sends the decline that incomingReferIsReported expects.
        connect(call, &Call::event, call, [call](const sipua::CallEvent& event) {
            if (event.kind == Kind::Refer)
                call->takeTransfer();
        });
        SipMessage refer = h.peerRequest("REFER");
        refer.addHeader("Refer-To", "<sip:203@demo.merovox.test>");
        h.peer().sendMessage(refer);
        QCOMPARE(h.nextResponse()->statusCode(), 202);
        // A transfer taken on is neither declined nor confirmed until its outcome is reported.
        QVERIFY(!h.next("NOTIFY"));
        call->reportTransfer(200);
        const auto notify = h.next("NOTIFY");
        QVERIFY(notify);
        QCOMPARE(notify->body(), "SIP/2.0 200 OK\r\n");
        // The id is the CSeq number of the REFER, which tells the far end which of its requests
        // this outcome belongs to.
        QCOMPARE(notify->header("Event"), "refer;id=" + QByteArray::number(refer.cseq()));
        QVERIFY(notify->header("Subscription-State").startsWith("terminated"));
        // The outcome is told once.
        call->reportTransfer(486);
        QVERIFY(!h.next("NOTIFY"));
    }

    void sessionRefreshedByUpdate_data() {
        QTest::addColumn<int>("updateAnswer");
        QTest::newRow("refresh accepted") << 200;
        QTest::newRow("refresh fails") << 481;
    }

    void sessionRefreshedByUpdate() {
        QFETCH(int, updateAnswer);
        CallHarness h;
        QVERIFY(h.startRegistered());
        // The call is set up by hand because the 200 has to carry a Session-Expires of its own.
        QVERIFY(h.agent.call(QStringLiteral("202"), nullptr));
        h.ourInvite = *h.next("INVITE");
        SipMessage ok = CallHarness::reply(h.ourInvite, 200, FakeMediaFactory::sdp(MediaDirection::SendRecv));
        // The refresher uac is the side that sent the INVITE, which is us. Half of 120 s gives a
        // refresh after 60 s.
        ok.addHeader("Session-Expires", "120;refresher=uac");
        h.peer().sendMessage(ok);
        QVERIFY(h.next("ACK"));
        h.clock.advance(59'999);
        QVERIFY(!h.next("UPDATE"));
        h.clock.advance(1);
        const auto update = h.next("UPDATE");
        QVERIFY(update);
        QCOMPARE(update->header("Session-Expires"), "120;refresher=uac");
        // The refresh carries no offer, so it prolongs the session without touching the media.
        QVERIFY(update->body().isEmpty());
        SipMessage answer = testing::answer(*update, updateAnswer);
        if (updateAnswer == 200)
            answer.addHeader("Session-Expires", "120;refresher=uac");
        h.peer().sendMessage(answer);
        if (updateAnswer == 200) {
            // The accepted refresh starts the interval again, so the next one is due another 60 s
            // later.
            h.clock.advance(60'000);
            QVERIFY(h.next("UPDATE"));
        } else {
            // A 481 says that the far end no longer knows the call, so it is ended here instead of
            // being kept without a partner.
            QVERIFY(h.next("BYE"));
            QCOMPARE(h.callEvents.last().second.kind, Kind::Ended);
        }
    }

    // Our call's session interval as the 2xx settles it (RFC 4028 section 7.2): the refresher refreshes at half
    // of it; the other side, without a refresh, ends the call 32 s before it runs out (section 10).
    void ourSessionIntervalAsAnswered_data() {
        QTest::addColumn<QByteArray>("answered"); // the 2xx's Session-Expires; empty: the peer has no timer
        QTest::addColumn<QByteArray>("sent");     // the next in-dialog request we send
        QTest::addColumn<qint64>("afterMs");
        QTest::newRow("taken as offered") << QByteArray("1800;refresher=uac") << QByteArray("UPDATE")
                                          << qint64(900'000);
        // The peer names no interval, so the 1800 s we offered stay in force and we refresh at
        // half of them.
        QTest::newRow("peer without timers") << QByteArray() << QByteArray("UPDATE") << qint64(900'000);
        QTest::newRow("lowered by the peer") << QByteArray("600;refresher=uac") << QByteArray("UPDATE")
                                             << qint64(300'000);
        // Here the peer is to refresh and never does: 1800 s less 32 s gives a BYE after 1768 s.
        QTest::newRow("the peer refreshes") << QByteArray("1800;refresher=uas") << QByteArray("BYE")
                                            << qint64(1'768'000);
    }

    void ourSessionIntervalAsAnswered() {
        QFETCH(QByteArray, answered);
        QFETCH(QByteArray, sent);
        QFETCH(qint64, afterMs);
        CallHarness h;
        QVERIFY(h.startRegistered());
        QVERIFY(h.agent.call(QStringLiteral("202"), nullptr));
        h.ourInvite = *h.next("INVITE");
        SipMessage ok = CallHarness::reply(h.ourInvite, 200, FakeMediaFactory::sdp(MediaDirection::SendRecv));
        if (!answered.isEmpty())
            ok.addHeader("Session-Expires", answered);
        h.peer().sendMessage(ok);
        QVERIFY(h.next("ACK"));
        // Half an hour of the call: the registration is refreshed meanwhile, and answered.
        QList<QByteArray> inDialog;
        // Goes in steps of at most 10 s so that each REGISTER is answered soon after it is sent;
        // one long jump would leave the registration's refreshes without an answer. Everything
        // else is collected, so an unexpected message shows up in the list as well.
        const auto advance = [&](qint64 ms) {
            for (qint64 step; ms > 0; ms -= step) {
                step = qMin(ms, qint64(10'000));
                h.clock.advance(step);
                while (auto message = h.peer().takeMessage()) {
                    if (message->isRequest() && message->method() == "REGISTER")
                        h.peer().sendMessage(CallHarness::registered(*message));
                    else
                        inDialog.append(message->isRequest() ? message->method() : QByteArray("response"));
                }
            }
        };
        // The list has to be empty one millisecond before the deadline and hold exactly the
        // expected request on it.
        advance(afterMs - 1);
        QCOMPARE(inDialog, QList<QByteArray>());
        advance(1);
        QCOMPARE(inDialog, QList<QByteArray>{sent});
    }

    void sessionExpiresWithoutRefresh() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        // The caller names an interval but no refresher, and our answer leaves that task to the
        // caller, as the 200 to its UPDATE shows.
        Call* call = h.incoming("established", {{"Supported", "timer"}, {"Session-Expires", "120"}});
        QVERIFY(call);
        // The caller refreshes: a refresh at 60 s moves the expiry on.
        h.clock.advance(60'000);
        h.peer().sendMessage(h.peerRequest("UPDATE"));
        const auto ok = h.nextResponse();
        QCOMPARE(ok->statusCode(), 200);
        QCOMPARE(ok->header("Session-Expires"), "120;refresher=uac");
        // The call ends 32 s before the interval runs out, so 88 s after the last refresh. Had the
        // UPDATE at 60 s not counted, the BYE would have come 28 s into this step.
        h.clock.advance(87'999);
        QVERIFY(!h.next("BYE"));
        h.clock.advance(1);
        QVERIFY(h.next("BYE"));
        QVERIFY(call->isEnded());
    }

    void answerCarriesTheSessionTimer() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        QVERIFY(h.incoming("ringing", {{"Supported", "timer"}, {"Session-Expires", "120"}}));
        h.peer().clearSent();
        // The call is taken from the event that announced it, the last one reported.
        h.callEvents.last().first->answer(nullptr);
        const auto ok = h.nextResponse();
        QCOMPARE(ok->header("Session-Expires"), "120;refresher=uac");
        // The caller said that it supports timers, so the answer may demand them.
        QCOMPARE(ok->header("Require"), "timer");
    }

    void stopEndsCallsBeforeUnregistering() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* established = h.outgoing();
        h.peer().clearSent();
        h.agent.stop();
        // Takes the very first message instead of searching with next, which would skip others and
        // hide a wrong order.
        std::optional<SipMessage> first = h.peer().takeMessage();
        QVERIFY(first);
        QCOMPARE(first->method(), "BYE");
        const auto unregister = h.next("REGISTER");
        QVERIFY(unregister);
        // A lifetime of 0 removes the registration. It has to follow the BYE, which still belongs
        // to a running call.
        QCOMPARE(unregister->header("Expires"), "0");
        QVERIFY(established->isEnded());
    }

    // The engine gives up on a call's media (an offer it cannot serve, a lost device, no network path): the
    // call ends as its state allows, and the session goes only once control is back in the event loop (the
    // fake, like the engine, goes on with its own work after a callback).
    void mediaFailureEndsTheCall_data() {
        QTest::addColumn<QByteArray>("when");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        // What the engine said failed, for the call's end (none when it only made no answer).
        QTest::addColumn<QString>("detail");
        const QString failure = QStringLiteral("the DTLS handshake failed (we were the client)");
        // Only this row has a status, since the offer is refused with a response. The others send
        // a request of their own and report 0.
        QTest::newRow("no answer to the offer") << QByteArray("answering") << QByteArray("488") << 488
                                                << int(Kind::Failed) << QString();
        QTest::newRow("incoming, established")
            << QByteArray("incoming") << QByteArray("BYE") << 0 << int(Kind::Ended) << failure;
        QTest::newRow("outgoing, ringing")
            << QByteArray("ringing") << QByteArray("CANCEL") << 0 << int(Kind::Failed) << failure;
        QTest::newRow("outgoing, established")
            << QByteArray("outgoing") << QByteArray("BYE") << 0 << int(Kind::Ended) << failure;
    }

    void mediaFailureEndsTheCall() {
        QFETCH(QByteArray, when);
        QFETCH(QByteArray, sent);
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = nullptr;
        if (when == "answering") {
            call = h.incoming("ringing");
            h.peer().clearSent();
            // Has to be set before the answer, which is when the engine is asked for a
            // description.
            h.media.setFailing(true);
            call->answer(std::make_shared<testing::FakeStream>());
        } else {
            call = when == "incoming" ? h.incoming("established")
                                      : h.outgoing(when == "ringing" ? "ringing" : "established");
            QVERIFY(call);
            h.peer().clearSent();
            h.media.last()->fail(detail);
        }
        const auto message = h.peer().takeMessage();
        QVERIFY(message);
        // One column covers both kinds of message: a response is compared by its code, such as
        // "488", and a request by its method, such as "BYE".
        QCOMPARE(message->isResponse() ? QByteArray::number(message->statusCode()) : message->method(), sent);
        QVERIFY(call->isEnded());
        QCOMPARE(int(h.callEvents.last().second.kind), kind);
        QCOMPARE(h.callEvents.last().second.cause, CallCause::WebRtcError);
        QCOMPARE(h.callEvents.last().second.statusCode, status);
        QCOMPARE(h.callEvents.last().second.failureDetail, detail);

        // Waits with the event loop running, as the session is released only from there. The
        // fake's record outlives it and can still be asked.
        QTRY_VERIFY(!h.media.last()->alive);
        // A failure that is reported after the end must not send anything more.
        h.media.last()->fail(QStringLiteral("again"));
        QCOMPARE(h.peer().takeMessage(), std::nullopt);
    }

    // RFC 3261 section 13.3.1.4: our 2xx goes again at T1, 2·T1, 4·T1 ... capped at T2 until the ACK comes;
    // without one the session ends with BYE after 64·T1.
    void answerRepeatedUntilAcknowledged_data() {
        // Milliseconds after our answer, with -1 for an ACK that never comes.
        QTest::addColumn<qint64>("ackAt");
        QTest::addColumn<QList<qint64>>("repeats");
        // The repeats come 500 ms after the answer and 1000 ms after that. The next would be due
        // at 3500, but the ACK at 2000 stops it.
        QTest::newRow("ACK after two repeats") << qint64(2000) << QList<qint64>{500, 1500};
        // The pause doubles from 500 to 4000 ms and then stays there, so from 3500 on the repeats
        // are 4000 ms apart. After 31500 the time is up at 32000, before another could follow.
        QTest::newRow("no ACK")
            << qint64(-1) << QList<qint64>{500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500};
    }

    void answerRepeatedUntilAcknowledged() {
        QFETCH(qint64, ackAt);
        QFETCH(QList<qint64>, repeats);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming("ringing");
        h.peer().clearSent();
        const qint64 answeredAt = h.clock.now();
        QVERIFY(call->answer(std::make_shared<testing::FakeStream>()));
        const auto ok = h.nextResponse();
        QCOMPARE(ok->statusCode(), 200);
        h.ourTag = ok->toTag();

        QList<qint64> seen;
        bool byeSent = false;
        // Steps of 100 ms land on every expected time exactly. The loop runs on to 40 s, past the
        // timeout, so a BYE in spite of the ACK would be seen.
        for (qint64 elapsed = 0; elapsed < 40'000 && !byeSent; elapsed += 100) {
            if (elapsed == ackAt)
                h.peer().sendMessage(h.peerRequest("ACK", 1));
            h.clock.advance(100);
            while (auto message = h.peer().takeMessage()) {
                if (message->isResponse()) {
                    // A repeat has to be the same response to the byte, not one that is built
                    // anew.
                    QCOMPARE(message->serialize(), ok->serialize());
                    seen.append(h.clock.now() - answeredAt);
                } else if (message->method() == "BYE") {
                    byeSent = true;
                    QCOMPARE(h.clock.now() - answeredAt, Call::kAckTimeoutMs);
                }
            }
        }
        QCOMPARE(seen, repeats);
        // The session ends only in the row without an ACK, where ackAt is negative.
        QCOMPARE(byeSent, ackAt < 0);
        QCOMPARE(call->isEnded(), ackAt < 0);
        if (ackAt < 0)
            QCOMPARE(h.callEvents.last().second.cause, CallCause::NoAck);
        else
            QCOMPARE(h.callEvents.last().second.kind, Kind::Confirmed);
    }

    // A flood of INVITEs does not make a flood of calls: beyond the live-call limit the agent answers 486,
    // and a place that frees up is taken again. The default leaves room for a call on screen, three waiting
    // and one more ringing.
    void invitesBeyondTheLimitAreBusy() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        const int limit = sipua::UaSettings().maxLiveCalls;
        // A call on screen, three waiting and one ringing make five, so the limit has to be higher
        // than that.
        QVERIFY(limit > 5);
        // Each number gives a branch, From tag and Call-ID of its own; with repeated ones the
        // agent could take the request for a copy of an earlier INVITE.
        auto invite = [&](int n) {
            SipMessage request = SipMessage::request("INVITE", "sip:ours@x.invalid;transport=ws");
            request.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKflood" + QByteArray::number(n));
            request.addHeader("From", "<sip:202@demo.merovox.test>;tag=f" + QByteArray::number(n));
            request.addHeader("To", "<sip:201@demo.merovox.test>");
            request.addHeader("Call-ID", "flood-" + QByteArray::number(n));
            request.addHeader("CSeq", "1 INVITE");
            request.setBody(testing::FakeMediaFactory::sdp(MediaDirection::SendRecv), "application/sdp");
            h.peer().clearSent();
            h.peer().sendMessage(request);
            std::optional<SipMessage> last;
            // Keeps the last response, as a ringing call sends a 100 before its 180. The result is
            // 0 when nothing came back.
            while (auto response = h.nextResponse())
                last = response;
            return last ? last->statusCode() : 0;
        };
        for (int n = 0; n < limit; ++n)
            QCOMPARE(invite(n), 180);
        QCOMPARE(invite(limit), 486);
        QCOMPARE(invite(limit + 1), 486);
        // One event for each ringing call and none for the two refused, so a flood is not
        // announced to the program either.
        QCOMPARE(h.callEvents.size(), limit);

        QVERIFY(h.callEvents.first().first->hangup());
        // The hang-up freed exactly one place: this INVITE takes it and the next is busy again.
        QCOMPARE(invite(limit + 2), 180);
        QCOMPARE(invite(limit + 3), 486);
    }
};

// Runs the tests without a graphical application, so no display is needed; the event loop that
// QTRY_VERIFY relies on is still there.
QTEST_GUILESS_MAIN(CallsTest)
#include "tst_calls.moc"
