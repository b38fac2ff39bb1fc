// Attended transfer from both ends: the Refer-To with Replaces we send, what its NOTIFYs do to our calls, and
// the INVITE a transferee sends when it carries such a REFER out.
#include "callharness.h"

#include <sipua/internal/replaces.h>

namespace sipua = merovox::sipua;

using namespace merovox::sipua;
using sipua::testing::FakeMediaFactory;
using Kind = CallEvent::Kind;

class TransferTest : public QObject {
    Q_OBJECT
private slots:
    // The escaped value, and that our own parsers read the dialog back from it.
    void referToCarriesTheEscapedReplaces_data() {
        QTest::addColumn<QByteArray>("callId");
        QTest::addColumn<QByteArray>("localTag");
        QTest::addColumn<QByteArray>("remoteTag");
        QTest::addColumn<QByteArray>("referTo");
        QTest::newRow("plain") << QByteArray("abc123") << QByteArray("ours") << QByteArray("theirs")
                               << QByteArray("<sip:902@demo.test?Replaces=abc123%3Bto-tag%3Dtheirs%3Bfrom-tag%3Dours>");
        QTest::newRow("Call-ID with a host")
            << QByteArray("a84b4c76e66710@pc33.example.com") << QByteArray("1928301774") << QByteArray("a6c85cf")
            << QByteArray("<sip:902@demo.test?Replaces=a84b4c76e66710%40pc33.example.com%3Bto-tag%3Da6c85cf"
                          "%3Bfrom-tag%3D1928301774>");
        QTest::newRow("characters a header value keeps or escapes")
            << QByteArray("id-_.!~*'()%+:/") << QByteArray("t&1") << QByteArray("t?2")
            << QByteArray("<sip:902@demo.test?Replaces=id-_.!~*'()%25+:/%3Bto-tag%3Dt?2%3Bfrom-tag%3Dt%261>");
    }

    void referToCarriesTheEscapedReplaces() {
        QFETCH(QByteArray, callId);
        QFETCH(QByteArray, localTag);
        QFETCH(QByteArray, remoteTag);
        QFETCH(QByteArray, referTo);
        const auto target = SipUri::parse("sip:902@demo.test");
        const QByteArray built = referToReplacing(*target, Replaces::naming({callId, localTag, remoteTag}));
        QCOMPARE(built, referTo);

        const auto address = NameAddr::parse(built);
        QVERIFY(address);
        QCOMPARE(address->uri.user, "902");
        QCOMPARE(address->uri.headers.size(), 1);
        QCOMPARE(address->uri.headers.first().first, "Replaces");
        const auto replaces = Replaces::parse(QByteArray::fromPercentEncoding(address->uri.headers.first().second));
        QVERIFY(replaces);
        QCOMPARE(replaces->callId, callId);
        QCOMPARE(replaces->toTag, remoteTag);
        QCOMPARE(replaces->fromTag, localTag);
        QVERIFY(!replaces->earlyOnly);
    }

    // The first party (an incoming call from 202) is asked to call the consultation's far party (our outgoing
    // call to 202 as well) in its place; the outcome of the REFER, and what it does to the first call.
    void theReferNamesTheConsultation_data() {
        QTest::addColumn<int>("referAnswer");
        QTest::addColumn<QList<QByteArray>>("frags");
        QTest::addColumn<QList<int>>("finished");
        QTest::addColumn<bool>("firstEnds");
        const QByteArray trying = "SIP/2.0 100 Trying\r\n";
        QTest::newRow("target takes over")
            << 202 << QList<QByteArray>{trying, "SIP/2.0 200 OK\r\n"} << QList<int>{200} << true;
        QTest::newRow("target refuses the Replaces")
            << 202 << QList<QByteArray>{trying, "SIP/2.0 481 Call Does Not Exist\r\n"} << QList<int>{481} << false;
        // sip.js marks every NOTIFY terminated, its 100 and 180 too: an outcome is a final status only.
        QTest::newRow("provisional only") << 202 << QList<QByteArray>{trying} << QList<int>{} << false;
        QTest::newRow("REFER refused") << 603 << QList<QByteArray>{} << QList<int>{603} << false;
    }

    void theReferNamesTheConsultation() {
        QFETCH(int, referAnswer);
        QFETCH(QList<QByteArray>, frags);
        QFETCH(QList<int>, finished);
        QFETCH(bool, firstEnds);
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* consultation = h.outgoing();
        QVERIFY(consultation);
        Call* first = h.incoming();
        QVERIFY(first);
        QList<int> outcomes;
        connect(first, &Call::referFinished, first, [&outcomes](int status) { outcomes.append(status); });

        QVERIFY(first->referReplacing(*consultation));
        const auto refer = h.next("REFER");
        QVERIFY(refer);
        QCOMPARE(refer->callId(), "incoming-1");
        const QByteArray replaces =
            h.ourInvite.callId() + ";to-tag=peer-tag;from-tag=" + h.ourInvite.fromTag();
        QCOMPARE(refer->header("Refer-To"),
                 "<sip:202@demo.merovox.test?Replaces=" + replaces.toPercentEncoding("!*'()[]/?:+$") + '>');
        QCOMPARE(refer->header("Referred-By"), "<sip:201@demo.merovox.test>");
        h.peer().sendMessage(testing::answer(*refer, referAnswer));

        for (qsizetype index = 0; index < frags.size(); ++index) {
            SipMessage notify = h.peerRequest("NOTIFY");
            notify.addHeader("Event", "refer");
            notify.addHeader("Subscription-State", "terminated;reason=noresource");
            notify.setBody(frags.at(index), "message/sipfrag;version=2.0");
            h.peer().sendMessage(notify);
            QCOMPARE(h.nextResponse()->statusCode(), 200);
        }
        QCOMPARE(outcomes, finished);
        QCOMPARE(first->isEnded(), firstEnds);
        if (firstEnds) {
            QCOMPARE(h.callEvents.last().first, first);
            QCOMPARE(h.callEvents.last().second.cause, CallCause::Transferred);
        }
        // Ending the consultation is the caller's to decide.
        QVERIFY(!consultation->isEnded());
    }

    // RFC 3891 section 6: a session we set up, either way, says we take Replaces.
    void ourSessionsSayTheyTakeReplaces() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        QVERIFY(h.outgoing());
        QVERIFY(h.ourInvite.header("Supported").contains("replaces"));
        QVERIFY(h.incoming("ringing"));
        h.callEvents.last().first->answer(std::make_shared<testing::FakeStream>());
        std::optional<SipMessage> ok;
        while (auto message = h.peer().takeMessage())
            if (message->isResponse() && message->statusCode() == 200 && message->cseqMethod() == "INVITE")
                ok = message;
        QVERIFY(ok);
        QVERIFY(ok->header("Supported").contains("replaces"));
    }

    void aReferNeedsTwoEstablishedCalls() {
        CallHarness h;
        QVERIFY(h.startRegistered());
        Call* ringing = h.outgoing("ringing");
        Call* first = h.incoming();
        QVERIFY(ringing && first);
        QVERIFY(!first->referReplacing(*ringing));
        QVERIFY(!first->referReplacing(*first));
        QVERIFY(!ringing->referReplacing(*first));
        QVERIFY(!h.next("REFER"));
    }

    // A transfer's Refer-To brings its Replaces into the INVITE; a number dialled never does, and no other
    // URI header is ever copied.
    void onlyATransferCarriesReplaces_data() {
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<QByteArray>("replaces");
        QTest::newRow("carrying out a transfer") << true << QByteArray("abc@h;to-tag=1;from-tag=2");
        QTest::newRow("a dialled URI") << false << QByteArray();
    }

    void onlyATransferCarriesReplaces() {
        QFETCH(bool, transfer);
        QFETCH(QByteArray, replaces);
        CallHarness h;
        QVERIFY(h.startRegistered());
        const QString target =
            QStringLiteral("sip:203@demo.merovox.test?Replaces=abc%40h%3Bto-tag%3D1%3Bfrom-tag%3D2&Subject=x");
        auto stream = std::make_shared<testing::FakeStream>();
        QVERIFY(transfer ? h.agent.callForTransfer(target, stream) : h.agent.call(target, stream));
        const auto invite = h.next("INVITE");
        QVERIFY(invite);
        QCOMPARE(invite->requestUri(), "sip:203@demo.merovox.test");
        QCOMPARE(invite->header("To"), "<sip:203@demo.merovox.test>");
        QCOMPARE(invite->header("Replaces"), replaces);
        QCOMPARE(invite->header("Require"), transfer ? QByteArray("replaces") : QByteArray());
        QVERIFY(!invite->hasHeader("Subject"));
    }
};

QTEST_GUILESS_MAIN(TransferTest)
#include "tst_transfer.moc"
