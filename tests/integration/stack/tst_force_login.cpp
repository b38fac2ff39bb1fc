// Force login end to end: a second device of a member is refused with 500 while the first holds the
// registration; its force-login request to the account service makes the PBX send the first device a
// check-sync NOTIFY over that device's own connection and drop its registration, so the second registers.

#include "stack.h"
#include "test_agent.h"

#include <QTest>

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
#include "tst_force_login.moc"
