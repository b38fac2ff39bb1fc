// The account service on its own, over real HTTP: what the PBX reads from its database, the ownership rules
// of the address book, the secrets it checks and the answers it gives to bad input.
#include "serviceprocess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

using namespace merovox::accountservice;

namespace {

// One answer as the tests compare it. A status of 0 means that no HTTP status arrived at all, for
// example after a refused connection, so it can't pass for a real code. The json member stays
// empty when the body isn't a JSON object; body always keeps the raw bytes.
struct Reply {
    int status = 0;
    QJsonObject json;
    QByteArray body;
};

// Builds an application/x-www-form-urlencoded body in the order of the list. Keys and values are
// percent-encoded separately, so a "&" or "=" inside one can't split a field: {"email", "a@b"} and
// {"device_id", "4"} give "email=a%40b&device_id=4". An empty value keeps its "key=".
QByteArray form(const QList<QPair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [key, value] : fields)
        body +=
            (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    return body;
}

} // namespace

class AccountServiceTest : public QObject {
    Q_OBJECT

private:
    // Sends one request to the shared service and blocks until it finishes, so the tests read as
    // plain sequences. HTTP errors such as 401 come back as an ordinary Reply, because the tests
    // assert on them. An empty token leaves out the Authorization header altogether, which is how
    // a test acts as somebody who hasn't signed in.
    Reply send(const QByteArray& method, const QString& path, const QByteArray& body = {},
               const QString& token = {},
               const QByteArray& contentType = "application/x-www-form-urlencoded") {
        QNetworkRequest request(m_service->origin().resolved(QUrl(path)));
        // Requests without a body, such as GET and DELETE here, carry no content type.
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
        // The network access manager works through the event loop, so a local loop runs until the
        // reply reports that it has finished. Only then are the status and the whole body
        // available.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Reply result{
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), {}, reply->readAll()};
        // A body that isn't JSON, such as the CSV template or an HTML error page, parses to a null
        // document and gives an empty object. Those tests look at body instead.
        result.json = QJsonDocument::fromJson(result.body).object();
        delete reply;
        return result;
    }

    // Signs a demo member in and returns the "data" object of the answer. After a refused login
    // the object is empty, so a token taken from it is an empty string and the next request goes
    // out unauthenticated; the caller's own status check then fails.
    QJsonObject signIn(const QString& email) {
        const Reply reply = send("POST", "/public/api/mobile/login_mobile",
                                 form({{"email", email},
                                       {"password", AccountServiceProcess::demoPassword()},
                                       {"device_id", "4"},
                                       {"device_token", "token"}}));
        return reply.json.value("data").toObject();
    }

    // One service process serves all the tests of this class, so entries, sessions and recorded
    // requests carry over from one test to the next. Tests therefore sign in for themselves and
    // remove or clear what would disturb another.
    std::unique_ptr<AccountServiceProcess> m_service;
    QNetworkAccessManager m_network;

private slots:
    void initTestCase() {
        AccountServiceProcess::Options options;
        // Must equal the bearer token that pushRegistrationChecksThePushToken sends as the
        // accepted one.
        options.pushToken = "push.token.secret";
        m_service = std::make_unique<AccountServiceProcess>(options);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
    }
    void cleanupTestCase() { m_service.reset(); }

    void printsTheDemoPasswordWhileItIsTheMembers() {
        // Every start of the stack shows the password, not only the one that made the database; a password
        // that is no longer the members' is not shown as if it were.
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("accounts.sqlite"));
        // Runs the service executable once on the shared database file and returns what it
        // printed. Port 0 lets the system pick a free port, so these runs don't collide with the
        // service of the other tests.
        const auto firstLines = [&](const QString& password) {
            QProcess service;
            service.start(AccountServiceProcess::executable(),
                          {QStringLiteral("--db"), database, QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--demo-password"), password});
            QByteArray out;
            // Output can arrive in pieces, so it is gathered until the listening line shows up.
            // The loop also ends when the process exits or stays silent for ten seconds, and the
            // checks below then fail on the incomplete text.
            while (!out.contains("listening on ") && service.waitForReadyRead(10000))
                out += service.readAllStandardOutput();
            service.terminate();
            // The process has to be gone before the next run opens the same database file.
            service.waitForFinished(10000);
            return out;
        };
        // The first run creates the database with this password and the second finds it already
        // there; both must print it. The newlines in the pattern demand a whole line of exactly
        // this text.
        QVERIFY(firstLines(QStringLiteral("first-Pass")).contains("\ndemo password: first-Pass\n"));
        QVERIFY(firstLines(QStringLiteral("first-Pass")).contains("\ndemo password: first-Pass\n"));
        // The database still belongs to "first-Pass", so a different password on the command line
        // must neither appear in the output nor be presented as the members' password.
        const QByteArray other = firstLines(QStringLiteral("other-Pass"));
        QVERIFY(!other.contains("other-Pass"));
        QVERIFY(other.contains("demo password: the one this database was made with"));
    }

    void pbxReadsTheSameCredentials() {
        // Opens the service's database file directly, under a connection name of its own, while
        // the service is running.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "pbx");
        db.setDatabaseName(m_service->databaseFile());
        QVERIFY(db.open());
        {
            QSqlQuery query(db);
            QVERIFY(query.exec("SELECT table_version FROM version WHERE table_name = 'subscriber'"));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 7);
            QVERIFY(query.exec("SELECT username, domain, password, ha1 FROM subscriber ORDER BY username"));
            QStringList users;
            while (query.next()) {
                users << query.value(0).toString();
                QCOMPARE(query.value(1).toString(), QStringLiteral("demo.merovox.test"));
                // The password column has to be empty: no readable password is stored in the table
                // the PBX reads.
                QVERIFY(query.value(2).toString().isEmpty());
            }
            QCOMPARE(users, (QStringList{"201", "202", "203", "901", "902", "903", "904"}));
        }
        db.close();
        // Qt requires that no query or handle still uses a connection when it is removed. The
        // inner block has already destroyed the query, and this assignment drops the last handle.
        db = {};
        QSqlDatabase::removeDatabase("pbx");

        const QJsonObject user = signIn("sam@demo.merovox.test");
        QCOMPARE(user.value("username").toString(), QStringLiteral("202"));
        QCOMPARE(user.value("server_url").toString(), QStringLiteral("ws://127.0.0.1:1/primary"));
        QCOMPARE(user.value("server_failover").toString(), QStringLiteral("ws://127.0.0.1:1/failover"));
        QCOMPARE(user.value("full_name").toString(), QStringLiteral("Sam Rivera"));
    }

    void refusesWrongPasswordAndExpiredToken() {
        const Reply wrong = send("POST", "/public/api/mobile/login_mobile",
                                 form({{"email", "alex@demo.merovox.test"}, {"password", "nope"}}));
        QCOMPARE(wrong.status, 401);
        // The default of true makes a missing or non-boolean "success" fail too; only an explicit
        // false passes.
        QCOMPARE(wrong.json.value("success").toBool(true), false);

        const QString token = signIn("alex@demo.merovox.test").value("token").toString();
        // Shows that the token works before the sessions expire, so the 401 that follows can only
        // come from the expiry.
        QCOMPARE(send("GET", "/public/api/mobile/contacts", {}, token).status, 200);
        m_service->expireSessions();
        QCOMPARE(send("GET", "/public/api/mobile/contacts", {}, token).status, 401);
        QCOMPARE(send("GET", "/public/api/mobile/contacts").status, 401);
    }

    // Alex sees the extensions, the shared entries and Alex's own; changes only Alex's own.
    void addressBookOwnership() {
        const QString alex = signIn("alex@demo.merovox.test").value("token").toString();
        const QString sam = signIn("sam@demo.merovox.test").value("token").toString();
        const Reply added = send("POST", "/public/api/mobile/contacts",
                                 form({{"first_name", "Private"},
                                       {"last_name", ""},
                                       {"phone_number", "777"},
                                       {"company_name", ""},
                                       {"token", sam},
                                       {"shared", "0"}}),
                                 sam);
        QCOMPARE(added.status, 201);
        // Ids are JSON numbers in the answers but part of the path in requests, so they are kept
        // as text.
        const QString samsPrivate =
            QString::number(added.json.value("data").toObject().value("id").toInteger());

        QSet<QString> kinds;
        QString extensionId;
        QString sharedBySomeoneElse;
        for (const QJsonValue& value :
             send("GET", "/public/api/mobile/contacts", {}, alex).json.value("data").toArray()) {
            const QJsonObject contact = value.toObject();
            const QString id = QString::number(contact.value("id").toInteger());
            // Sam's entry was added with shared 0 and must not show up in Alex's list.
            QVERIFY(id != samsPrivate);
            QVERIFY(contact.value("owner_id").isString());
            const int shared = contact.value("shared").toInt();
            kinds << QString::number(shared);
            if (shared == 3)
                extensionId = id;
            // Picks an entry that Alex can see but doesn't own; the test takes owner "1" to be
            // Alex.
            if (shared == 1 && contact.value("owner_id").toString() != "1")
                sharedBySomeoneElse = id;
        }
        QCOMPARE(kinds, (QSet<QString>{"0", "1", "3"}));

        const QByteArray change = form({{"first_name", "X"},
                                        {"last_name", ""},
                                        {"phone_number", "1"},
                                        {"company_name", ""},
                                        {"shared", "1"}});
        // An entry hidden from Alex answers 404, as if it didn't exist, while entries Alex can see
        // but not change answer 403.
        QCOMPARE(send("POST", "/public/api/mobile/contacts/" + samsPrivate, change, alex).status, 404);
        QCOMPARE(send("POST", "/public/api/mobile/contacts/" + extensionId, change, alex).status, 403);
        QCOMPARE(send("POST", "/public/api/mobile/contacts/" + sharedBySomeoneElse, change, alex).status,
                 403);
        QCOMPARE(send("DELETE", "/public/api/mobile/contacts/" + sharedBySomeoneElse, {}, alex).status, 403);
        // The owner may change and delete the same entry. The second delete answers 404, which
        // proves that the first one removed it.
        QCOMPARE(send("POST", "/public/api/mobile/contacts/" + samsPrivate, change, sam).status, 200);
        QCOMPARE(send("DELETE", "/public/api/mobile/contacts/" + samsPrivate, {}, sam).status, 200);
        QCOMPARE(send("DELETE", "/public/api/mobile/contacts/" + samsPrivate, {}, sam).status, 404);
    }

    void contactIdsBeyondRangeAreUnknown_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("id");
        // Twenty digits exceed even the unsigned 64-bit range, so this id can't be converted. The
        // 64-bit maximum below does fit, but no contact has it. Both must end in the same 404.
        QTest::newRow("change, past 64 bits") << QByteArray("POST") << QStringLiteral("99999999999999999999");
        QTest::newRow("delete, past 64 bits")
            << QByteArray("DELETE") << QStringLiteral("99999999999999999999");
        QTest::newRow("delete, 64-bit maximum")
            << QByteArray("DELETE") << QStringLiteral("9223372036854775807");
    }

    void contactIdsBeyondRangeAreUnknown() {
        QFETCH(QByteArray, method);
        QFETCH(QString, id);
        const QString token = signIn("alex@demo.merovox.test").value("token").toString();
        const QByteArray change = form({{"first_name", "X"}, {"phone_number", "1"}, {"shared", "1"}});
        const Reply reply = send(method, "/public/api/mobile/contacts/" + id,
                                 method == "POST" ? change : QByteArray(), token);
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.json.value("success").toBool(true), false);
    }

    // The test routes show what members sent, passwords included: a service started without the test flag
    // (as the demo stack starts it) has none of them.
    void testControlsOnlyWithTheirFlag() {
        // The shared service does answer this route, so the 404s below come from the flag and not
        // from a wrong path.
        QCOMPARE(send("GET", "/__admin/requests").status, 200);
        AccountServiceProcess::Options options;
        options.testControls = false;
        AccountServiceProcess demo(options);
        QString error;
        QVERIFY2(demo.start(&error), qPrintable(error));
        for (const auto& [method, path] :
             QList<QPair<QByteArray, QString>>{{"GET", "/__admin/requests"},
                                               {"POST", "/__admin/faults"},
                                               {"DELETE", "/__admin/requests"},
                                               {"POST", "/__admin/expire-sessions"}}) {
            // Built by hand because send() always addresses the shared service, not this second
            // one.
            QNetworkRequest request(demo.origin().resolved(QUrl(path)));
            QNetworkReply* reply = m_network.sendCustomRequest(request, method, QByteArray("{}"));
            QEventLoop loop;
            connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
            delete reply;
        }
    }

    void unreadableUploadIsAClearJsonError() {
        const QString token = signIn("kim@demo.merovox.test").value("token").toString();
        // A well-formed multipart body whose CSV header uses semicolons and lacks the expected
        // columns. The error has to name first_name so that the user learns which column is
        // needed.
        const QByteArray body =
            "--b\r\nContent-Disposition: form-data; name=\"contacts\"; filename=\"x.csv\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\nname;phone\r\n--b--\r\n";
        const Reply reply =
            send("POST", "/public/api/mobile/contacts/bulks", body, token, "multipart/form-data; boundary=b");
        QCOMPARE(reply.status, 422);
        QCOMPARE(reply.json.value("success").toBool(true), false);
        QVERIFY(reply.json.value("message").toString().contains("first_name"));
    }

    void forceLoginNeedsTheDeviceOfAMember() {
        const QJsonObject user = signIn("kim@demo.merovox.test");
        const QString company = user.value("kz_company_uuid").toString();
        // The company is right and only the device is wrong, here the literal text "null", so the
        // 404 is down to the device. The second request differs in nothing else.
        QCOMPARE(send("POST", "/api/kazoo/send_notify_to_kz_device.php",
                      form({{"kz_company_uuid", company}, {"kz_device_uuid", "null"}}))
                     .status,
                 404);
        const Reply accepted = send("POST", "/api/kazoo/send_notify_to_kz_device.php",
                                    form({{"kz_company_uuid", company},
                                          {"kz_device_uuid", user.value("kz_device_uuid").toString()}}));
        QCOMPARE(accepted.status, 200);
        QCOMPARE(accepted.json.value("success").toBool(), true);
    }

    void pushRegistrationChecksThePushToken() {
        const QJsonObject user = signIn("alex@demo.merovox.test");
        const QByteArray fields = form({{"kz_company_uuid", user.value("kz_company_uuid").toString()},
                                        {"member_id", QString::number(user.value("member_id").toInteger())},
                                        {"member_email", "alex@demo.merovox.test"},
                                        {"fcm_token", "device-push-token"}});
        // A valid session token isn't enough for this route; the same fields pass only with the
        // configured push token.
        QCOMPARE(send("POST", "/api/mobile_softphone/softphone_mobile_fcm_registration.php", fields,
                      user.value("token").toString())
                     .status,
                 401);
        QCOMPARE(send("POST", "/api/mobile_softphone/softphone_mobile_fcm_registration.php", fields,
                      "push.token.secret")
                     .status,
                 200);
    }

    void templateAndUpdateAnswer() {
        const Reply csv = send("GET", "/app-downloads/Merovox+Contacts+Template.csv");
        QCOMPARE(csv.status, 200);
        QVERIFY(csv.body.startsWith("first_name,last_name,company_name,phone_number,shared"));
        const Reply update =
            send("POST", "/public/api/mobile/get_softphone_updates", form({{"device_id", "4"}}));
        QCOMPARE(update.json.value("data").toObject().value("min_version").toString(),
                 QStringLiteral("1.0.0"));
    }

    void injectedFaultAnswersOnceThenTheServiceResumes() {
        // Empties the request log first, so the count of two below covers this test's requests
        // alone.
        m_service->clearRequests();
        QVERIFY(m_service->addFault({{"path", "/public/api/mobile/get_softphone_updates"},
                                     {"status", 503},
                                     {"body", "<html>down</html>"},
                                     {"content_type", "text/html"}}));
        const QByteArray fields = form({{"device_id", "4"}});
        const Reply faulty = send("POST", "/public/api/mobile/get_softphone_updates", fields);
        QCOMPARE(faulty.status, 503);
        QCOMPARE(faulty.body, QByteArray("<html>down</html>"));
        QCOMPARE(send("POST", "/public/api/mobile/get_softphone_updates", fields).status, 200);
        const QJsonArray seen = m_service->requests();
        // The request answered by the fault is logged as well, and comes first.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].toObject().value("body").toString(), QStringLiteral("device_id=4"));
    }
};

// Runs the tests with a QCoreApplication, which provides the event loop the network calls need
// without requiring a display.
QTEST_GUILESS_MAIN(AccountServiceTest)
#include "tst_accountservice.moc"
