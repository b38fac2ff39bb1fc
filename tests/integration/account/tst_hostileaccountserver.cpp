// The account API's transport and sign-in against a server that holds the program: one that drips its answer
// a byte at a time, and one whose answer is too large to keep. A small HTTP server of the test's own over
// real loopback sockets plays that server.
#include "account/replylimits.h"
#include "accountfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

using namespace merovox;

namespace {

// Answers every request on its connections in one way, reading nothing it does not need.
class HostileServer : public QObject {
    Q_OBJECT

public:
    enum class Way {
        DripHeaders, // the status line and headers, one byte at a time
        DripBody,    // headers at once, then the body one byte at a time
        Announced,   // a Content-Length past the cap, then that much
        Unannounced, // chunked, without end
        Fitting,     // a complete answer of `m_body`
    };

    explicit HostileServer(Way way, QByteArray body = {})
        : m_way(way)
        , m_body(std::move(body)) {
        connect(&m_server, &QTcpServer::newConnection, this, &HostileServer::accept);
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    // Bytes the client's side has taken from us so far.
    qint64 bytesSent() const { return m_sent; }
    bool clientHungUp() const { return m_hungUp; }

private:
    static constexpr int kDripIntervalMs = 100;
    static constexpr qint64 kChunk = 256 * 1024;

    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_hungUp = true;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 written) {
                m_sent += written;
                if (m_way == Way::Announced || m_way == Way::Unannounced)
                    feed(socket);
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    }

    void answer(QTcpSocket* socket) {
        // One answer per connection, once the request's head has come.
        if (socket->property("answered").toBool() || !socket->readAll().contains("\r\n\r\n"))
            return;
        socket->setProperty("answered", true);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        switch (m_way) {
        case Way::DripHeaders:
            drip(socket, head + "Content-Length: 2\r\n\r\n{}");
            break;
        case Way::DripBody:
            socket->write(head + "Content-Length: 1000000\r\n\r\n");
            drip(socket, "{\"success\":true,\"data\":\"" + QByteArray(1000000, 'x'));
            break;
        case Way::Announced:
            socket->write(head + "Content-Length: " + QByteArray::number(4 * ReplyLimits::kMaxAnswerBytes) +
                          "\r\n\r\n");
            feed(socket);
            break;
        case Way::Unannounced:
            socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
            feed(socket);
            break;
        case Way::Fitting:
            socket->write(head + "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n" +
                          m_body);
            break;
        }
    }

    // Keeps a chunk in flight for as long as the client reads.
    void feed(QTcpSocket* socket) {
        if (socket->bytesToWrite() > 4 * kChunk)
            return;
        const QByteArray data(kChunk, ' ');
        socket->write(m_way == Way::Unannounced ? QByteArray::number(kChunk, 16) + "\r\n" + data + "\r\n"
                                                : data);
    }

    void drip(QTcpSocket* socket, const QByteArray& text) {
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, text, at = qsizetype(0)]() mutable {
            if (at < text.size())
                socket->write(text.mid(at++, 1));
        });
        timer->start(kDripIntervalMs);
    }

    QTcpServer m_server;
    Way m_way;
    QByteArray m_body;
    qint64 m_sent = 0;
    bool m_hungUp = false;
};

// A company's address book as the account service lists it, in the shape and the sizes of real entries.
QByteArray addressBook(int entries) {
    const QStringList first{"James", "Mary", "Robert", "Patricia", "Alexandra", "Christopher", "Nguyen"};
    const QStringList last{"Smith", "Johnson", "Featherstone", "Garcia", "Rodriguez", "Martinez"};
    const QStringList companies{"Acme Corporation", "Globex", "Umbrella Holdings GmbH", "Wayne Enterprises"};
    QJsonArray list;
    for (int i = 0; i < entries; ++i)
        list.append(QJsonObject{{"id", i + 1},
                                {"first_name", first[i % first.size()]},
                                {"last_name", last[i % last.size()]},
                                {"company_name", companies[i % companies.size()]},
                                {"shared", 1},
                                {"phone_number", QStringLiteral("+1 555 %1").arg(i, 7, 10, QLatin1Char('0'))},
                                {"owner_id", "17"}});
    return QJsonDocument(QJsonObject{{"success", true}, {"data", list}}).toJson(QJsonDocument::Compact);
}

// Takes a body as it arrives, keeping it whole (for the test's comparison) or only its size.
class TakenBody : public BodyStream {
public:
    explicit TakenBody(bool keep)
        : m_keep(keep) {}
    bool wants(int status) override { return status == 200; }
    void take(QByteArray piece) override {
        m_size += piece.size();
        if (m_keep)
            m_body += piece;
    }
    bool full() const override { return false; }
    void end(bool whole) override { m_ended = whole ? "whole" : "broken off"; }

    QByteArray m_body;
    qint64 m_size = 0;
    QString m_ended;

private:
    bool m_keep;
};

HttpOutcome fetch(AccountHttp& http, std::shared_ptr<BodyStream> stream = nullptr) {
    std::optional<HttpOutcome> outcome;
    const auto done = [&outcome](const HttpOutcome& answer) { outcome = answer; };
    if (stream)
        http.get(QStringLiteral("/contacts"), {}, stream, done);
    else
        http.get(QStringLiteral("/contacts"), {}, done);
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 120000))
        return NetworkFailure{QStringLiteral("the test gave up")};
    return *outcome;
}

} // namespace

class HostileAccountServerTest : public QObject {
    Q_OBJECT

private:
    static constexpr int kDeadlineMs = 1500;

    static Config configFor(const HostileServer& server) {
        Config config = ::configFor(server.origin());
        config.transferTimeoutMs = kDeadlineMs;
        return config;
    }

private slots:
    // However the server trickles, sign-in ends as the network failure the sign-in screen shows, and
    // the client hangs up.
    void aDrippingServerFailsSignInAtTheDeadline_data() {
        QTest::addColumn<HostileServer::Way>("way");
        QTest::newRow("headers a byte at a time") << HostileServer::Way::DripHeaders;
        QTest::newRow("body a byte at a time") << HostileServer::Way::DripBody;
    }

    void aDrippingServerFailsSignInAtTheDeadline() {
        QFETCH(HostileServer::Way, way);
        HostileServer server(way);
        ClientSide client(configFor(server));
        const auto outcome = await(
            client.service().signIn(QStringLiteral("alex@demo.merovox.test"), QStringLiteral("pw"), false));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), ServiceFailure::Kind::Network);
        QVERIFY(server.bytesSent() > 0);
        QTRY_VERIFY(server.clientHungUp());
    }

    // An answer past the cap is dropped as a broken connection, and the client stops reading near the cap
    // (what is in flight in the sockets' buffers aside), so its memory stays bounded; also when the body is
    // taken out of the reply as it arrives.
    void anOversizedAnswerIsCutNearTheCap_data() {
        QTest::addColumn<HostileServer::Way>("way");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<qint64>("mostSent");
        const qint64 unannounced = ReplyLimits::kMaxAnswerBytes + 16 * 1024 * 1024;
        QTest::newRow("length announced")
            << HostileServer::Way::Announced << false << qint64(16 * 1024 * 1024);
        QTest::newRow("length not announced") << HostileServer::Way::Unannounced << false << unannounced;
        QTest::newRow("length announced, taken as it arrives")
            << HostileServer::Way::Announced << true << qint64(16 * 1024 * 1024);
        QTest::newRow("length not announced, taken as it arrives")
            << HostileServer::Way::Unannounced << true << unannounced;
    }

    void anOversizedAnswerIsCutNearTheCap() {
        QFETCH(HostileServer::Way, way);
        QFETCH(bool, taken);
        QFETCH(qint64, mostSent);
        HostileServer server(way);
        // Time enough to reach the cap, which is what ends the request here.
        Config config = configFor(server);
        config.transferTimeoutMs = 120000;
        AccountHttp http(config);
        const auto stream = taken ? std::make_shared<TakenBody>(false) : nullptr;
        const HttpOutcome outcome = fetch(http, stream);
        const auto* failure = std::get_if<NetworkFailure>(&outcome);
        QVERIFY(failure);
        QVERIFY2(failure->reason.contains(QStringLiteral("bytes")), qPrintable(failure->reason));
        QTRY_VERIFY(server.clientHungUp());
        QVERIFY2(server.bytesSent() <= mostSent, qPrintable(QString::number(server.bytesSent())));
        if (stream) {
            QVERIFY(stream->m_size <= ReplyLimits::kMaxAnswerBytes);
            QCOMPARE(stream->m_ended, way == HostileServer::Way::Announced ? QString() : "broken off");
        }
    }

    // The cap leaves room for the largest address book the program serves: 100,000 entries weigh about
    // 14.7 MB as the account service lists them.
    void aLargeAddressBookFits() {
        const QByteArray book = addressBook(100000);
        HostileServer server(HostileServer::Way::Fitting, book);
        Config config = configFor(server);
        config.transferTimeoutMs = 120000;
        AccountHttp http(config);
        const HttpOutcome outcome = fetch(http);
        const auto* answer = std::get_if<HttpAnswer>(&outcome);
        if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
            QFAIL(qPrintable(failure->reason));
        QCOMPARE(answer->body.size(), book.size());
    }

    // Taken as it arrives, the same answer comes whole and in order, and the answer itself holds no body.
    void aLargeAddressBookArrivesWholeInPieces() {
        const QByteArray book = addressBook(100000);
        HostileServer server(HostileServer::Way::Fitting, book);
        Config config = configFor(server);
        config.transferTimeoutMs = 120000;
        AccountHttp http(config);
        const auto stream = std::make_shared<TakenBody>(true);
        const HttpOutcome outcome = fetch(http, stream);
        if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
            QFAIL(qPrintable(failure->reason));
        QVERIFY(std::get<HttpAnswer>(outcome).body.isEmpty());
        QCOMPARE(stream->m_ended, QStringLiteral("whole"));
        QVERIFY(stream->m_body == book);
    }
};

QTEST_GUILESS_MAIN(HostileAccountServerTest)
#include "tst_hostileaccountserver.moc"
