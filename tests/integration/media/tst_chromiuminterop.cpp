// The engine calls Debian's Chromium (and is called by it) over loopback. The browser page speaks 660 Hz and
// reports what it hears; the engine speaks 440 Hz from the test microphone and plays on a null sink of its
// own.

#include "loopbackcall.h"
#include "tonemeter.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

using namespace merovox::media;
using namespace merovox::media::testing;

namespace {

constexpr double BrowserTone = 660;

// The page's end of the signalling channel: one WebSocket, JSON messages.
class BrowserPeer : public QObject {
public:
    // Listens before starting the browser script, because the script gets the port as its
    // argument. Everything the page sends is then sorted by its type: level readings go into
    // m_heard440, the rest waits in m_messages for waitFor.
    BrowserPeer()
        : m_server(QStringLiteral("interop"), QWebSocketServer::NonSecureMode) {
        // Port 0 lets the system pick a free one, so runs side by side do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
                const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                const QString type = message.value(QStringLiteral("type")).toString();
                // Only the best difference is kept: -30 dB at 440 Hz and -75 dB at 880 Hz give 45,
                // and a quieter reading later does not lower it. Other messages are kept one per
                // type, a newer one replacing the older.
                if (type == QLatin1String("level"))
                    m_heard440 =
                        std::max(m_heard440, message.value(QStringLiteral("at440")).toDouble(-200) -
                                                 message.value(QStringLiteral("at880")).toDouble(-200));
                else
                    m_messages.insert(type, message);
            });
        });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MEROVOX_NODE_MODULES"), QStringLiteral(MEROVOX_NODE_MODULES));
        m_browser.setProcessEnvironment(environment);
        m_browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_browser.start(QStringLiteral("node"), {QStringLiteral(MEROVOX_INTEROP_DIR "/run-peer.mjs"),
                                                 QString::number(m_server.serverPort())});
    }

    ~BrowserPeer() override {
        // The script is asked to end first, which gives it up to five seconds to finish by itself
        // before it is killed.
        m_browser.terminate();
        if (!m_browser.waitForFinished(5000))
            m_browser.kill();
    }

    // Returns at once if the message came before the call. Taking it out of the table means that a
    // second wait for the same type needs a new message. Nothing is returned when the time runs
    // out.
    std::optional<QJsonObject> waitFor(const QString& type, int timeoutMs) {
        if (!QTest::qWaitFor([&] { return m_messages.contains(type); }, timeoutMs))
            return std::nullopt;
        return m_messages.take(type);
    }

    // Needs a connected page, since m_socket is null until then; the test waits for "ready" before
    // its first send. Without an sdp the message carries its type alone, as "make-offer" does.
    void send(const QString& type, const QString& sdp = {}) {
        QJsonObject message{{QStringLiteral("type"), type}};
        if (!sdp.isEmpty())
            message.insert(QStringLiteral("sdp"), sdp);
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    // How far the 440 Hz bin stood above the 880 Hz bin at best, in dB.
    double heard440() const { return m_heard440; }

private:
    QWebSocketServer m_server;
    // Belongs to the server that handed it out, so it is not deleted here.
    QWebSocket* m_socket = nullptr;
    QProcess m_browser;
    QHash<QString, QJsonObject> m_messages;
    double m_heard440 = -200;
};

} // namespace

class ChromiumInteropTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tonesCrossBothWays_data();
    void tonesCrossBothWays();
};

// A skip at this point skips both rows of the test, not just the setup.
void ChromiumInteropTest::initTestCase() {
    if (!QDir(QStringLiteral(MEROVOX_NODE_MODULES "/playwright-core")).exists())
        QSKIP("playwright-core is not installed (scripts/install-node-tools)");
}

// The row decides only who makes the offer; the checks on the sound are the same for both
// directions.
void ChromiumInteropTest::tonesCrossBothWays_data() {
    QTest::addColumn<bool>("engineOffers");
    QTest::newRow("engine calls the browser") << true;
    QTest::newRow("browser calls the engine") << false;
}

void ChromiumInteropTest::tonesCrossBothWays() {
    QFETCH(bool, engineOffers);
    // The sink is made before the engine so that the engine can find it when it starts: the output
    // is selected with a single try below. Being declared first, it also outlives the engine that
    // plays on it.
    NullSink ears(QStringLiteral("merovox_interop_ears"), QStringLiteral("Interop-Ears"));
    MediaEngine engine(loopbackSettings());
    QVERIFY(
        engine.getUserMedia({{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", "merovox_mic"}}}}}}));
    QVERIFY(engine.selectAudioOutput(ears.name()));
    ToneMeter heardByEngine(ears.monitor());
    auto connection = engine.createPeerConnection();

    BrowserPeer browser;
    QVERIFY2(browser.waitFor(QStringLiteral("ready"), 30000), "the browser page did not come up");

    // An empty string means success, so the start value has to be something else, or the wait
    // below would end before the negotiation had.
    QString failure = QStringLiteral("pending");
    if (engineOffers) {
        connection->createOffer([&](const PeerConnection::Description& offer) {
            browser.send(QStringLiteral("offer"), offer.sdp);
        });
        // This wait also runs the event loop in which the offer can be created and sent.
        const auto answer = browser.waitFor(QStringLiteral("answer"), 10000);
        QVERIFY(answer);
        connection->setRemoteDescription(PeerConnection::SdpType::Answer,
                                         answer->value(QStringLiteral("sdp")).toString(),
                                         [&](const QString& error) { failure = error; });
    } else {
        browser.send(QStringLiteral("make-offer"));
        const auto offer = browser.waitFor(QStringLiteral("offer"), 10000);
        QVERIFY(offer);
        // The answer can be created only once the browser's offer is set. An error there ends the
        // exchange, and no answer is sent.
        connection->setRemoteDescription(
            PeerConnection::SdpType::Offer, offer->value(QStringLiteral("sdp")).toString(),
            [&](const QString& error) {
                if (!error.isEmpty()) {
                    failure = error;
                    return;
                }
                connection->createAnswer([&](const PeerConnection::Description& answer) {
                    // Empty when the answer was made, which also ends the wait for "pending".
                    failure = answer.error;
                    browser.send(QStringLiteral("answer"), answer.sdp);
                });
            });
    }
    QTRY_VERIFY_WITH_TIMEOUT(failure != QLatin1String("pending"), 10000);
    QCOMPARE(failure, QString());

    QVERIFY2(heardByEngine.waitForTone(BrowserTone, 15000), "the engine does not hear the browser");
    // 20 dB is ten times the amplitude, so the engine's tone must stand clearly above the bin it
    // is compared with.
    QVERIFY2(QTest::qWaitFor([&] { return browser.heard440() > 20; }, 15000),
             "the browser does not hear the engine");
}

QTEST_GUILESS_MAIN(ChromiumInteropTest)
#include "tst_chromiuminterop.moc"
