// Force login end to end: a second device of a member is refused with 500 while the first holds the
// registration; its force-login request to the account service makes the PBX send the first device a
// check-sync NOTIFY over that device's own connection and drop its registration, so the second registers.
// A member cannot send that notice to another member through the PBX.

#include "stack.h"
#include "testagent.h"

#include <QTest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <sipua/internal/digest.h>
#include <sipua/internal/parser.h>

using namespace merovox::testing;

namespace sipua = merovox::sipua;

namespace {

const QString kEmail = QStringLiteral("alex@demo.merovox.test");
const QString kUser = QStringLiteral("201");

// The NOTIFY that tells a device it was taken over: a request (not a response that merely mentions the
// event) with the check-sync event in its head.
bool isCheckSyncNotify(const QByteArray& frame) {
    const QByteArray head = frame.left(frame.indexOf("\r\n\r\n")).toLower();
    return frame.startsWith("NOTIFY ") &&
           (head.contains("\r\nevent: check-sync") || head.contains("\r\no: check-sync"));
}

// A member's own SIP connection, written by hand: sends one out-of-dialog NOTIFY to another member,
// answering the PBX's proxy challenge, and returns the final status.
int sendNotify(const QUrl& pbx, const QString& from, const QString& to, const QByteArray& event) {
    QWebSocket socket;
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QStringLiteral("sip")});
    QList<sipua::SipMessage> answers;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&answers](const QString& frame) {
        if (auto message = sipua::parseMessage(frame.toUtf8()); message && message->isResponse())
            answers.append(*message);
    });
    socket.open(QNetworkRequest(pbx), options);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return 0;
    const QByteArray realm = Stack::kRealm;
    sipua::SipMessage notify = sipua::SipMessage::request("NOTIFY", "sip:" + to.toUtf8() + '@' + realm);
    notify.addHeader("Via", "SIP/2.0/WS forger.invalid;branch=z9hG4bK-forged-1");
    notify.addHeader("Max-Forwards", "70");
    notify.addHeader("From", "<sip:" + from.toUtf8() + '@' + realm + ">;tag=forger");
    notify.addHeader("To", "<sip:" + to.toUtf8() + '@' + realm + '>');
    notify.addHeader("Call-ID", "forged-notify@forger.invalid");
    notify.addHeader("CSeq", "1 NOTIFY");
    notify.addHeader("Contact", "<sip:" + from.toUtf8() + "@forger.invalid;transport=ws>");
    notify.addHeader("Event", event);
    notify.addHeader("Subscription-State", "terminated;reason=deactivated");
    notify.setBody("check-sync", "text/plain");
    sipua::DigestAuthenticator digest(from.toUtf8(), Stack::password().toUtf8());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        answers.clear();
        socket.sendTextMessage(QString::fromUtf8(notify.serialize()));
        if (!QTest::qWaitFor([&] { return !answers.isEmpty() && answers.last().statusCode() >= 200; }, 5000))
            return 0;
        const sipua::SipMessage& final = answers.last();
        if (final.statusCode() != 407 || !digest.takeChallenge(final))
            return final.statusCode();
        notify.setHeader("Via", "SIP/2.0/WS forger.invalid;branch=z9hG4bK-forged-2");
        notify.setHeader("CSeq", "2 NOTIFY");
        digest.authorize(notify);
    }
    return 0;
}

} // namespace

class ForceLoginTest : public QObject {
    Q_OBJECT
private:
    Stack m_stack;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_stack.start(&error), qPrintable(error));
    }

    void takeOverFromAnotherDevice() {
        const QJsonObject firstSignIn = m_stack.signIn(kEmail);
        QCOMPARE(firstSignIn.value(QLatin1String("username")).toString(), kUser);
        TestAgent first;
        QVERIFY(first.start(firstSignIn, Stack::password()));
        QCOMPARE(first.waitForRegistrationAnswer(), 200);

        const QJsonObject secondSignIn = m_stack.signIn(kEmail);
        TestAgent second;
        QVERIFY(second.start(secondSignIn, Stack::password()));
        QCOMPARE(second.waitForRegistrationAnswer(), 500);
        QVERIFY(m_stack.isRegistered(kUser));
        QVERIFY(std::none_of(first.frames().cbegin(), first.frames().cend(), isCheckSyncNotify));

        QVERIFY(m_stack.forceLogin(secondSignIn));
        QVERIFY2(QTest::qWaitFor([&] {
                     return std::any_of(first.frames().cbegin(), first.frames().cend(), isCheckSyncNotify);
                 }),
                 "the first device was not told");
        QVERIFY(std::none_of(second.frames().cbegin(), second.frames().cend(), isCheckSyncNotify));
        QVERIFY(!m_stack.isRegistered(kUser));

        // The device that was taken over stops; the one that took over signs in again and registers.
        first.stop();
        QVERIFY(second.start(secondSignIn, Stack::password()));
        QCOMPARE(second.waitForRegistrationAnswer(), 200);
        QVERIFY(m_stack.isRegistered(kUser));
    }

    // The PBX refuses a member's check-sync NOTIFY, whatever its form, and relays other NOTIFYs as before.
    void aMemberCannotSendTheNotice_data() {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<bool>("refused");
        QTest::newRow("check-sync") << QByteArray("check-sync") << true;
        QTest::newRow("with a parameter") << QByteArray("check-sync;id=1") << true;
        QTest::newRow("another package") << QByteArray("presence") << false;
    }

    void aMemberCannotSendTheNotice() {
        QFETCH(QByteArray, event);
        QFETCH(bool, refused);
        TestAgent target;
        QVERIFY(target.start(m_stack.signIn(QStringLiteral("sam@demo.merovox.test")), Stack::password()));
        QCOMPARE(target.waitForRegistrationAnswer(), 200);

        const int status = sendNotify(m_stack.pbx().wsUrl(), kUser, QStringLiteral("202"), event);
        const auto delivered = [&] {
            return std::any_of(target.frames().cbegin(), target.frames().cend(),
                               [](const QByteArray& frame) { return frame.startsWith("NOTIFY "); });
        };
        if (refused) {
            QCOMPARE(status, 403);
            QTest::qWait(300);
            QVERIFY(!delivered());
            QVERIFY(m_stack.isRegistered(QStringLiteral("202")));
        } else {
            QVERIFY2(status >= 200 && status != 403 && status != 407, qPrintable(QString::number(status)));
            QVERIFY(delivered());
        }
    }

    // With no device holding the registration there is nobody to tell: the request succeeds and the member
    // registers.
    void forceLoginWithoutAnotherDevice() {
        const QJsonObject signIn = m_stack.signIn(QStringLiteral("kim@demo.merovox.test"));
        QVERIFY(!m_stack.isRegistered(QStringLiteral("203")));
        QVERIFY(m_stack.forceLogin(signIn));
        TestAgent agent;
        QVERIFY(agent.start(signIn, Stack::password()));
        QCOMPARE(agent.waitForRegistrationAnswer(), 200);
    }
};

QTEST_GUILESS_MAIN(ForceLoginTest)
#include "tst_forcelogin.moc"
