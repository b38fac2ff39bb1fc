/*
 * Checks how the agent answers an INVITE whose Replaces header names one of its own dialogs. Each
 * test starts its own CallHarness, brings a first call into some state, has the peer send the
 * third party's INVITE, and then drains what the agent sent to look for the final response and for
 * a BYE or CANCEL. The size of callEvents is noted just before that INVITE, so that later entries
 * can be told from those of the setup. One test takes a table of headers, one follows a successful
 * handover to the end of the call, and one makes the replacement fail.
 */
#include "callharness.h"

namespace sipua = merovox::sipua;

using namespace merovox::sipua;
using sipua::testing::FakeMediaFactory;
using Kind = CallEvent::Kind;

namespace {

// An INVITE from a third party (203) that names a dialog of ours in its Replaces header.
SipMessage replacingInvite(const QByteArray& replaces) {
    // The To header has no tag and the Call-ID differs from the first call's, so this INVITE opens
    // a dialog of its own. Only the Replaces header ties it to the existing call.
    SipMessage invite = SipMessage::request("INVITE", "sip:ours@x.invalid;transport=ws");
    invite.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKreplacing");
    invite.addHeader("From", "\"Alex Kim\" <sip:203@demo.merovox.test>;tag=newcomer");
    invite.addHeader("To", "<sip:201@demo.merovox.test>");
    invite.addHeader("Call-ID", "replacing-1");
    invite.addHeader("CSeq", "1 INVITE");
    invite.addHeader("Contact", "<sip:203@third.invalid;transport=ws>");
    invite.addHeader("Replaces", replaces);
    invite.setBody(FakeMediaFactory::sdp(MediaDirection::SendRecv), "application/sdp");
    return invite;
}

// A request of the third party in the dialog its INVITE made.
SipMessage newcomerRequest(const QByteArray& method, const QByteArray& ourTag, quint32 cseq) {
    SipMessage request = SipMessage::request(method, "sip:ours@x.invalid;transport=ws");
    // CSeq and method go into the branch, as in z9hG4bKnewcomer1ACK, so that each request is a
    // transaction of its own and not a repeat of an earlier one.
    request.addHeader("Via",
                      "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKnewcomer" + QByteArray::number(cseq) + method);
    request.addHeader("From", "\"Alex Kim\" <sip:203@demo.merovox.test>;tag=newcomer");
    // The newcomer is the caller of this dialog, so its own tag stays in From and ours, taken from
    // our 200, goes into To.
    request.addHeader("To", "<sip:201@demo.merovox.test>;tag=" + ourTag);
    request.addHeader("Call-ID", "replacing-1");
    request.addHeader("CSeq", QByteArray::number(cseq) + ' ' + method);
    return request;
}

// Takes the queued messages in the order they were sent and leaves the queue empty. Tests also
// call it for that effect alone, to drop the messages of the setup.
QList<SipMessage> drain(CallHarness& h) {
    QList<SipMessage> sent;
    while (auto message = h.peer().takeMessage())
        sent.append(*message);
    return sent;
}

// Returns the first final response, whatever request it answers. Callers must drain older answers
// first, and where several requests are answered they have to look at the CSeq method instead.
std::optional<SipMessage> finalResponse(const QList<SipMessage>& sent) {
    for (const SipMessage& message : sent)
        if (message.isResponse() && message.statusCode() >= 200)
            return message;
    return std::nullopt;
}

bool sentRequest(const QList<SipMessage>& sent, const QByteArray& method) {
    return std::any_of(sent.cbegin(), sent.cend(), [&](const SipMessage& message) {
        return message.isRequest() && message.method() == method;
    });
}

} // namespace

class ReplacesTest : public QObject {
    Q_OBJECT
private slots:
    // Which call is there, the Replaces header sent ({cid}, {ours} and {theirs} stand for that call's
    // dialog), and the answer to the INVITE (200: it replaced the call).
    void answersByTheDialogNamed_data() {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("replaces");
        QTest::addColumn<int>("status");
        // The tags are seen from the agent's side: to-tag is always the agent's own and from-tag
        // the far end's, whichever of them started the call.
        const QByteArray match = "{cid};to-tag={ours};from-tag={theirs}";
        QTest::newRow("confirmed incoming call") << QByteArray("incoming") << match << 200;
        QTest::newRow("confirmed outgoing call") << QByteArray("outgoing") << match << 200;
        QTest::newRow("parameters reordered, names in capitals")
            << QByteArray("incoming") << QByteArray("{cid} ; From-Tag={theirs};TO-TAG={ours}") << 200;
        QTest::newRow("wrong to-tag")
            << QByteArray("incoming") << QByteArray("{cid};to-tag=x{ours};from-tag={theirs}") << 481;
        QTest::newRow("wrong from-tag")
            << QByteArray("outgoing") << QByteArray("{cid};to-tag={ours};from-tag={theirs}x") << 481;
        // Both tags exist in the dialog but stand in the wrong places, so comparing them as an
        // unordered pair would wrongly match.
        QTest::newRow("tags swapped")
            << QByteArray("incoming") << QByteArray("{cid};to-tag={theirs};from-tag={ours}") << 481;
        QTest::newRow("unknown Call-ID")
            << QByteArray("incoming") << QByteArray("other-call;to-tag={ours};from-tag={theirs}") << 481;
        // The harness's incoming call has the Call-ID incoming-1. Call-IDs are compared
        // case-sensitively, unlike the parameter names in the row with capitals.
        QTest::newRow("Call-ID in another case")
            << QByteArray("incoming") << QByteArray("INCOMING-1;to-tag={ours};from-tag={theirs}") << 481;
        // An ended dialog is told apart from one that never existed: it gets 603, not 481.
        QTest::newRow("ended dialog") << QByteArray("ended") << match << 603;
        // The header names the right dialog, but early-only forbids taking over an answered call,
        // hence 486 and not 481.
        QTest::newRow("early-only against a confirmed dialog")
            << QByteArray("incoming") << match + ";early-only" << 486;
        QTest::newRow("early dialog the far end started") << QByteArray("ringing") << match << 481;
        QTest::newRow("early dialog of ours") << QByteArray("dialling") << match << 481;
        // Without both tags the header is malformed, so it is refused with 400 before the question
        // of a matching dialog arises.
        QTest::newRow("no tags") << QByteArray("incoming") << QByteArray("{cid}") << 400;
        QTest::newRow("no to-tag") << QByteArray("incoming") << QByteArray("{cid};from-tag={theirs}") << 400;
        // The comma makes two values of one header. Both name a dialog that exists, yet more than
        // one is a bad request.
        QTest::newRow("two dialogs named") << QByteArray("incoming") << match + ", " + match << 400;
    }

    void answersByTheDialogNamed() {
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, replaces);
        QFETCH(int, status);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* existing = nullptr;
        QByteArray callId, ours, theirs;
        if (call == "outgoing" || call == "dialling") {
            existing = h.outgoing(call == "outgoing" ? "established" : "ringing");
            QVERIFY(existing);
            // We sent this INVITE, so our tag is the one in its From. The far end's tag must be
            // the one the harness's peer answers with, or the matching row would get 481.
            callId = h.ourInvite.callId();
            ours = h.ourInvite.fromTag();
            theirs = "peer-tag";
        } else {
            // The "ended" row also starts as an established call and is closed further down.
            existing = h.incoming(call == "ringing" ? "ringing" : "established");
            QVERIFY(existing);
            if (call == "ringing") {
                // Our To tag went out in the 180.
                for (const SipMessage& message : drain(h))
                    if (message.isResponse() && message.statusCode() == 180)
                        h.ourTag = message.toTag();
                QVERIFY(!h.ourTag.isEmpty());
            }
            callId = h.peerInvite.callId();
            ours = h.ourTag;
            theirs = "caller";
        }
        if (call == "ended") {
            h.peer().sendMessage(h.peerRequest("BYE"));
            QVERIFY(existing->isEnded());
        }
        // Without this, the "ended" row would find the 200 to its BYE first and take it for the
        // answer to the INVITE.
        drain(h);
        const qsizetype eventsBefore = h.callEvents.size();

        // For an incoming call the matching pattern becomes incoming-1;to-tag=, our tag, then
        // ;from-tag=caller. Text around a placeholder stays, so x{ours} yields our tag with an x
        // in front.
        replaces.replace("{cid}", callId).replace("{ours}", ours).replace("{theirs}", theirs);
        h.peer().sendMessage(replacingInvite(replaces));
        const QList<SipMessage> sent = drain(h);
        const auto final = finalResponse(sent);
        QVERIFY(final);
        QCOMPARE(final->statusCode(), status);
        // Never a second call: every event is the existing call's.
        for (qsizetype index = eventsBefore; index < h.callEvents.size(); ++index) {
            QCOMPARE(h.callEvents.at(index).first, existing);
            QVERIFY(h.callEvents.at(index).second.kind != Kind::CallInitiation);
        }
        if (status == 200) {
            QVERIFY(std::any_of(h.callEvents.cbegin() + eventsBefore, h.callEvents.cend(),
                                [](const auto& entry) { return entry.second.kind == Kind::Replaced; }));
            QVERIFY(sentRequest(sent, "BYE"));
        } else {
            // A refused INVITE must leave no trace on the existing call: no event, no BYE, and no
            // CANCEL for one that is still ringing.
            QCOMPARE(h.callEvents.size(), eventsBefore);
            QVERIFY(!sentRequest(sent, "BYE"));
            QVERIFY(!sentRequest(sent, "CANCEL"));
            QCOMPARE(existing->isEnded(), call == "ended");
        }
    }

    void theCallGoesOnWithTheNewParty() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        auto stream = std::make_shared<testing::FakeStream>();
        Call* call = h.agent.call(QStringLiteral("202"), stream);
        QVERIFY(call);
        // Kept in the harness because the call was made on the agent directly. Its Call-ID and
        // From tag identify the old dialog in both Replaces headers below.
        h.ourInvite = *h.next("INVITE");
        h.peer().sendMessage(
            CallHarness::reply(h.ourInvite, 200, FakeMediaFactory::sdp(MediaDirection::SendRecv)));
        QVERIFY(h.next("ACK"));
        // The far end holds us before it hands us over.
        SipMessage hold = h.peerRequest("INVITE");
        hold.addHeader("Contact", "<sip:202@peer.invalid;transport=ws>");
        // An offer of sendonly from the far end is what puts the call on remote hold.
        hold.setBody(FakeMediaFactory::sdp(MediaDirection::SendOnly), "application/sdp");
        h.peer().sendMessage(hold);
        QCOMPARE(h.nextResponse()->statusCode(), 200);
        // The ACK of a 200 carries the CSeq number of its INVITE, so the current number is passed
        // in explicitly.
        h.peer().sendMessage(h.peerRequest("ACK", h.peerCseq));
        QVERIFY(call->isRemoteHold());
        const QString id = call->id();
        const qsizetype eventsBefore = h.callEvents.size();

        h.peer().sendMessage(replacingInvite(h.ourInvite.callId() + ";to-tag=" + h.ourInvite.fromTag() +
                                             ";from-tag=peer-tag"));
        const QList<SipMessage> sent = drain(h);
        const auto ok = finalResponse(sent);
        QCOMPARE(ok->statusCode(), 200);
        QCOMPARE(ok->callId(), "replacing-1");
        // The new party did not hold us, so the old party's hold must not carry over into this
        // answer.
        QVERIFY(ok->body().contains("a=sendrecv"));
        // The latest media session must go on with the local stream the call was started with.
        QCOMPARE(h.media.last()->localStream, MediaStreamPtr(stream));
        // The old dialog ends once the new one is answered.
        const auto bye =
            std::find_if(sent.cbegin(), sent.cend(), [](const SipMessage& m) { return m.isRequest(); });
        QVERIFY(bye != sent.cend());
        QCOMPARE(bye->method(), "BYE");
        QCOMPARE(bye->callId(), h.ourInvite.callId());
        // The BYE is the first request sent, so no response from there on means that the 200 had
        // already left.
        QVERIFY(std::none_of(bye, sent.cend(), [](const SipMessage& m) { return m.isResponse(); }));

        // The new media's stream comes once the answer has left.
        QList<Kind> kinds;
        for (qsizetype index = eventsBefore; index < h.callEvents.size(); ++index)
            kinds.append(h.callEvents.at(index).second.kind);
        // The whole list is compared, so an extra event fails too. Confirmed is absent because the
        // newcomer has not sent its ACK yet.
        QCOMPARE(kinds, (QList<Kind>{Kind::Unhold, Kind::Replaced, Kind::Stream}));
        // To the application it is the same call under the same id. Only the remote party changes,
        // to the one in the newcomer's From header.
        QCOMPARE(call->id(), id);
        QCOMPARE(call->remoteIdentity(), QStringLiteral("203"));
        QCOMPARE(call->remoteDisplayName(), QStringLiteral("Alex Kim"));
        QVERIFY(!call->isRemoteHold());

        h.peer().sendMessage(newcomerRequest("ACK", ok->toTag(), 1));
        QCOMPARE(h.callEvents.last().second.kind, Kind::Confirmed);
        // The old party's BYE crossing ours is answered, and changes nothing.
        h.peer().sendMessage(h.peerRequest("BYE"));
        QCOMPARE(h.nextResponse()->statusCode(), 200);
        QVERIFY(!call->isEnded());
        // The dialog is gone for a later Replaces.
        SipMessage again =
            replacingInvite(h.ourInvite.callId() + ";to-tag=" + h.ourInvite.fromTag() + ";from-tag=peer-tag");
        // With the first INVITE's branch and Call-ID this one could pass for a retransmission and
        // never reach the Replaces check.
        again.setHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKagain");
        again.setHeader("Call-ID", "replacing-2");
        h.peer().sendMessage(again);
        QCOMPARE(finalResponse(drain(h))->statusCode(), 603);

        QVERIFY(call->hold());
        const auto reinvite = h.next("INVITE");
        QVERIFY(reinvite);
        // The Call-ID shows that the call's own requests now travel in the new dialog.
        QCOMPARE(reinvite->callId(), "replacing-1");
        h.peer().sendMessage(
            CallHarness::reply(*reinvite, 200, FakeMediaFactory::sdp(MediaDirection::RecvOnly)));
        QVERIFY(call->isOnHold());
        // CSeq 2 follows the newcomer's INVITE, which had 1, as numbers must rise within a dialog.
        h.peer().sendMessage(newcomerRequest("BYE", ok->toTag(), 2));
        QCOMPARE(h.nextResponse()->statusCode(), 200);
        QCOMPARE(h.callEvents.last().second.kind, Kind::Ended);
        QCOMPARE(h.callEvents.last().second.cause, CallCause::Bye);
    }

    // The new dialog cannot be answered (the media fails, or its INVITE is cancelled): the call goes on
    // with the party it had.
    void aFailedReplacementKeepsTheCall_data() {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<int>("status");
        QTest::newRow("media fails") << QByteArray("media") << 488;
        QTest::newRow("cancelled") << QByteArray("cancel") << 487;
    }

    void aFailedReplacementKeepsTheCall() {
        QFETCH(QByteArray, how);
        QFETCH(int, status);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* call = h.incoming();
        QVERIFY(call);
        drain(h);
        const qsizetype eventsBefore = h.callEvents.size();
        const SipMessage invite = replacingInvite("incoming-1;to-tag=" + h.ourTag + ";from-tag=caller");
        if (how == "media") {
            // Failing is switched on only after the first call is up, so it hits the replacement's
            // media alone.
            h.media.setFailing(true);
            h.peer().sendMessage(invite);
        } else {
            // The answer waits for the media: the INVITE is cancelled before it leaves.
            h.media.holdDescriptions();
            h.peer().sendMessage(invite);
            // A CANCEL finds its INVITE by the top Via branch, so the headers are copied
            // unchanged. The CSeq keeps the number 1 and changes only the method.
            SipMessage cancel = SipMessage::request("CANCEL", invite.requestUri());
            for (const char* name : {"Via", "From", "To", "Call-ID"})
                cancel.addHeader(name, invite.header(name));
            cancel.addHeader("CSeq", "1 CANCEL");
            h.peer().sendMessage(cancel);
        }
        const QList<SipMessage> sent = drain(h);
        // The CANCEL is answered as well, and finalResponse could return that answer. Only
        // responses whose CSeq names INVITE count here.
        std::optional<SipMessage> final;
        for (const SipMessage& message : sent)
            if (message.isResponse() && message.cseqMethod() == "INVITE" && message.statusCode() >= 200)
                final = message;
        QVERIFY(final);
        QCOMPARE(final->statusCode(), status);
        QVERIFY(!sentRequest(sent, "BYE"));
        QVERIFY(!call->isEnded());
        QCOMPARE(call->remoteIdentity(), QStringLiteral("202"));
        // Other events are tolerated here; only Replaced would tell the application that the party
        // had changed.
        for (qsizetype index = eventsBefore; index < h.callEvents.size(); ++index)
            QVERIFY(h.callEvents.at(index).second.kind != Kind::Replaced);

        // Both obstacles are lifted whichever was used, since hold() has to make a new offer with
        // working media.
        h.media.setFailing(false);
        h.media.releaseDescriptions();
        QVERIFY(call->hold());
        const auto reinvite = h.next("INVITE");
        QVERIFY(reinvite);
        // The re-INVITE still uses the first dialog's Call-ID, so the failed attempt did not move
        // the call.
        QCOMPARE(reinvite->callId(), "incoming-1");
    }
};

QTEST_GUILESS_MAIN(ReplacesTest)
#include "tst_replaces.moc"
