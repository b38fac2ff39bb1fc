// A machine whose sound server is gone: a call's media fails with a reason, and closes, instead of hanging.

#include "loopbackcall.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace merovox::media;
using namespace merovox::media::testing;

class NoSoundServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void callMediaFailsWithAReason();
};

void NoSoundServerTest::initTestCase() {
    qputenv("PULSE_SERVER", "unix:/nonexistent/merovox-no-sound-server");
}

void NoSoundServerTest::callMediaFailsWithAReason() {
    MediaEngine engine(loopbackSettings());
    auto call = engine.createPeerConnection();
    QSignalSpy failed(call.get(), &PeerConnection::failed);
    QVERIFY(failed.wait(5000));
    QVERIFY2(failed.first().at(0).toString().contains(QLatin1String("microphone")),
             qPrintable(failed.first().at(0).toString()));
    call->close();
}

QTEST_GUILESS_MAIN(NoSoundServerTest)
#include "tst_nosoundserver.moc"
