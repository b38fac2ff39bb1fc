// UserService against the account service over real HTTP: every operation's success and failure paths,
// the 401 flows, answers the service is made to give through its fault injection, and what reaches it.
#include "accountfixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace merovox;
using namespace merovox::accountservice;

namespace {

// Requests are recorded, and faults matched, by their full path, so the tests build paths from
// this prefix. The device notification used by forceLogin lies outside it and is written out in
// full.
const QString kApi = QStringLiteral("/public/api/mobile");
const QString kAlex = QStringLiteral("alex@demo.merovox.test");

// Describes one prepared answer for addFault. With the default `times` of 1 a single request gets
// it, so a repeat of that request meets the next fault or the service's own answer; a case that
// must refuse the repeat too passes 2. The body goes through UTF-8 text, so it cannot carry
// arbitrary bytes.
QJsonObject fault(const QString& method, const QString& path, int status, const QByteArray& body,
                  const QString& contentType = QStringLiteral("application/json"), int times = 1) {
    return {{"method", method},
            {"path", path},
            {"status", status},
            {"body", QString::fromUtf8(body)},
            {"content_type", contentType},
            {"times", times}};
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// One service process serves the whole run, while each case and data row gets a new client. What a
// case changes in the service, such as an address book, is therefore still there for later cases,
// but stored users, tokens and cached contacts are not.
class UserServiceTest : public QObject {
    Q_OBJECT

private:
    // Lives from initTestCase to cleanupTestCase. It has to be running before init, which asks it
    // for its origin.
    std::unique_ptr<AccountServiceProcess> m_service;
    // Rebuilt by init, so a case starts with no stored user.
    // contactsListWithoutStoredUserFailsOn401 and the first call in forceLogin depend on that.
    std::unique_ptr<ClientSide> m_client;

    // Gives false both when the service refuses and when the call fails, since a failed outcome
    // has no value. Callers wrap it in QVERIFY, because later steps dereference the stored token
    // without checking it.
    bool signIn(bool remember = false, const QString& email = kAlex) {
        const auto outcome =
            await(m_client->service().signIn(email, AccountServiceProcess::demoPassword(), remember));
        return outcome.value.value_or(false);
    }

private slots:
    // Qt Test runs this once before the first case; if it fails, the cases are not run, so none of
    // them meets a service that did not start.
    void initTestCase() {
        m_service = std::make_unique<AccountServiceProcess>();
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
    }
    // Runs before each case and again before each data row. Clearing the record here lets a case
    // count requests from its own first one.
    void init() {
        m_client = std::make_unique<ClientSide>(configFor(m_service->origin()));
        m_service->clearRequests();
    }
    // Runs after each case, also after a failed one, so the client is gone before cleanupTestCase
    // ends the service it talks to.
    void cleanup() { m_client.reset(); }
    void cleanupTestCase() { m_service.reset(); }

    void signInStoresTheUserAndRememberFlag() {
        QVERIFY(signIn(true));
        const std::optional<User> user = m_client->preferences->getUser();
        QVERIFY(user);
        // The stored username comes from the service's answer: it differs from the email address
        // that was typed in, which is kept separately.
        QCOMPARE(user->username, QStringLiteral("201"));
        QCOMPARE(user->email, kAlex);
        QCOMPARE(user->password, AccountServiceProcess::demoPassword());
        QVERIFY(user->token && !user->token->isEmpty());
        QCOMPARE(m_client->preferences->remember(), true);

        const QJsonObject request = lastRequest(*m_service, kApi + "/login_mobile");
        const auto fields = formFields(request.value("body").toString());
        // The fields are a list of pairs in the order sent, so the checks by index pin the order
        // as well as the values. The size comes first because a failed QCOMPARE leaves the
        // function before an index could run past the end.
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], (QPair<QString, QString>("email", kAlex)));
        QCOMPARE(fields[1].first, QStringLiteral("password"));
        QCOMPARE(fields[2], (QPair<QString, QString>("device_id", "4")));
        QCOMPARE(fields[3], (QPair<QString, QString>("device_token", "token")));
        // Only the start is compared, which leaves room for a parameter such as a charset after
        // the media type.
        QVERIFY(request.value("headers")
                    .toObject()
                    .value("Content-Type")
                    .toString()
                    .startsWith("application/x-www-form-urlencoded"));
        // There is no token before the first sign-in, so the header must be missing altogether,
        // not sent with an empty value.
        QVERIFY(!request.value("headers").toObject().contains("Authorization"));
    }

    // The rows separate a refusal (false) from an answer that cannot be understood (a failure).
    // Only the JSON value true and the exact text "true" count as success; "True" and 1 are
    // refusals although the data beside them is complete.
    void signInAnswers_data() {
        QTest::addColumn<QJsonObject>("injected"); // empty: the service's own answer to a wrong password
        QTest::addColumn<int>("expected");         // 1 true, 0 false, -1 a failure
        QTest::addColumn<bool>("stored");

        const QString path = kApi + "/login_mobile";
        QTest::newRow("wrong password") << QJsonObject() << 0 << false;
        QTest::newRow("success as the text true")
            << fault("POST", path, 200, json({{"success", "true"}, {"data", loginData()}})) << 1 << true;
        QTest::newRow("201 with success true")
            << fault("POST", path, 201, json({{"success", true}, {"data", loginData()}})) << 1 << true;
        QTest::newRow("200 with success false")
            << fault("POST", path, 200, json({{"success", false}, {"data", loginData()}})) << 0 << false;
        QTest::newRow("success as the text True")
            << fault("POST", path, 200, json({{"success", "True"}, {"data", loginData()}})) << 0 << false;
        QTest::newRow("success as 1")
            << fault("POST", path, 200, json({{"success", 1}, {"data", loginData()}})) << 0 << false;
        QTest::newRow("HTML after 200")
            << fault("POST", path, 200, "<html>maintenance</html>", "text/html") << -1 << false;
        // Everything else in this answer is good, so the one text where a number belongs is what
        // turns a success into a failure, and nothing of it may be stored.
        QJsonObject wrongType = loginData();
        wrongType.insert("member_id", "seventeen");
        QTest::newRow("value of the wrong JSON type")
            << fault("POST", path, 200, json({{"success", true}, {"data", wrongType}})) << -1 << false;
        QTest::newRow("data missing") << fault("POST", path, 200, json({{"success", true}})) << -1 << false;
        // The same kind of body as in the HTML row after 200, but here the result is false: for
        // sign-in an error status decides before the body is decoded. Uploads work the other way
        // round, see uploadAnswers_data.
        QTest::newRow("500 with HTML")
            << fault("POST", path, 500, "<html>oops</html>", "text/html") << 0 << false;
    }
    void signInAnswers() {
        QFETCH(QJsonObject, injected);
        QFETCH(int, expected);
        QFETCH(bool, stored);
        if (!injected.isEmpty())
            QVERIFY(m_service->addFault(injected));
        // An injected answer comes whatever the password is, so "x" will do there. Without one the
        // service checks the password itself and has to be given a wrong one.
        const auto outcome =
            await(m_client->service().signIn(kAlex, injected.isEmpty() ? "wrong" : "x", true));
        // A failure and a value exclude each other here, so the value is dereferenced only in rows
        // that expect 0 or 1.
        QCOMPARE(outcome.failure.has_value(), expected < 0);
        if (expected >= 0)
            QCOMPARE(*outcome.value, expected == 1);
        QCOMPARE(m_client->preferences->getUser().has_value(), stored);
        // The call asks to be remembered in each row, so a flag that is still false shows that it
        // is stored only together with a successful sign-in.
        QCOMPARE(m_client->preferences->remember(), stored);
    }

    void contactsListFillsTheCacheInTheServiceOrder() {
        QVERIFY(signIn());
        const auto outcome = await(m_client->service().contactsList());
        // The result has two layers to check before use: the outer value is there when the call
        // did not fail, and the inner one when the service gave a list. A refusal is an outer
        // value with nothing inside.
        QVERIFY(outcome.value && *outcome.value);
        const QList<Contact> contacts = (**outcome.value)->contacts();
        QVERIFY(contacts.size() >= 10);
        // List comparison looks at the order too, so a cache that sorted or regrouped the contacts
        // would fail here.
        QCOMPARE(m_client->store->contacts(), contacts);

        QCOMPARE(contacts.first().shared, Contact::kExtension);
        const QJsonObject request = lastRequest(*m_service, kApi + "/contacts");
        QCOMPARE(request.value("headers").toObject().value("Authorization").toString(),
                 "Bearer " + *m_client->preferences->getToken());
        QCOMPARE(request.value("headers").toObject().value("Accept").toString(),
                 QStringLiteral("application/json"));
    }

    void contactsListRefusals_data() {
        QTest::addColumn<QList<QJsonObject>>("faults");
        QTest::addColumn<bool>("expireTokens");
        QTest::addColumn<int>("expected"); // -2 a failure, -1 none, else that many contacts (0: empty list)

        const QString path = kApi + "/contacts";
        QTest::newRow("500 gives none") << QList<QJsonObject>{fault("GET", path, 500, "{}")} << false << -1;
        QTest::newRow("200 with success false gives none")
            << QList<QJsonObject>{fault("GET", path, 200, R"({"success":false})")} << false << -1;
        QTest::newRow("HTML after 200 fails")
            << QList<QJsonObject>{fault("GET", path, 200, "<html></html>", "text/html")} << false << -2;
        // `id` is a number as it should be, but `shared` is the text "1". It is not converted; the
        // whole call fails.
        QTest::newRow("value of the wrong JSON type fails")
            << QList<QJsonObject>{fault("GET", path, 200,
                                        R"({"success":true,"data":[{"id":1,"shared":"1"}]})")}
            << false << -2;
        // The list is written into the cache while it arrives: what the end of the answer says decides.
        QTest::newRow("success false after the list gives none")
            << QList<QJsonObject>{fault("GET", path, 200,
                                        R"({"data":[{"id":7,"phone_number":"7"}],"success":false})")}
            << false << -1;
        // The text stops after the second contact, with neither the array nor the object closed.
        // The leading success true and two readable contacts are not enough to accept it.
        QTest::newRow("list cut off fails")
            << QList<QJsonObject>{fault("GET", path, 200, R"({"success":true,"data":[{"id":7},{"id":8})")}
            << false << -2;
        // Contacts 7 and 8 have been read by the time the text "9" turns up as an id. The test
        // then expects the old cache, so contacts already taken in must not show after a failure.
        QTest::newRow("a wrong contact after good ones fails")
            << QList<QJsonObject>{fault("GET", path, 200,
                                        R"({"success":true,"data":[{"id":7},{"id":8},{"id":"9"}]})")}
            << false << -2;
        // No fault is needed: the expired token draws a real 401, the call signs in again and its
        // repeat gets the service's own list. The 1 stands for a list that is not empty, as the
        // test does not compare the exact size.
        QTest::newRow("401 then the repeat succeeds") << QList<QJsonObject>{} << true << 1;
        // A repeat that is refused too is a refusal like any other: none, the cache stays.
        QTest::newRow("401 twice gives none")
            << QList<QJsonObject>{fault("GET", path, 401, R"({"success":false})", "application/json", 2)}
            << false << -1;
        // Both faults are for the same path, so their order matters: the 401 has to meet the first
        // request and the 500 the repeat after the new sign-in.
        QTest::newRow("401 then the repeat gets 500 gives none")
            << QList<QJsonObject>{fault("GET", path, 401, "{}"), fault("GET", path, 500, "{}")} << false
            << -1;
    }
    void contactsListRefusals() {
        QFETCH(QList<QJsonObject>, faults);
        QFETCH(bool, expireTokens);
        QFETCH(int, expected);
        QVERIFY(signIn());
        // A contact put into the cache by hand, so that afterwards a replaced cache can be told
        // from one left alone.
        const QList<Contact> cached{Contact{1, "Cached", {}, {}, 0, "1", "1"}};
        m_client->store->addContacts(cached);
        const QString oldToken = *m_client->preferences->getToken();
        // Only the service forgets the session. The client still holds the old token and sends it,
        // which is what brings the 401.
        if (expireTokens)
            m_service->expireSessions();
        for (const QJsonObject& f : faults)
            QVERIFY(m_service->addFault(f));

        const auto outcome = await(m_client->service().contactsList());
        QCOMPARE(outcome.failure.has_value(), expected == -2);
        if (expected == -1)
            QVERIFY(!*outcome.value);
        if (expected >= 0) {
            QVERIFY(*outcome.value);
            if (expected == 0)
                QCOMPARE((**outcome.value)->size(), 0);
            else
                QVERIFY((**outcome.value)->size() > 0);
        }
        // With expected 1 the cache must equal the returned list and the hand-made contact is
        // gone; with -1 or -2 the cache must still be exactly that one contact. The list is
        // dereferenced only in the first case, where it was checked above.
        QCOMPARE(m_client->store->contacts(), expected > 0 ? (**outcome.value)->contacts() : cached);
        // A new sign-in is due when the first fault is a 401, even if the repeat is refused
        // afterwards. The check for an empty list comes first because first() needs an element.
        const bool signedInAgain = !faults.isEmpty() && faults.first().value("status").toInt() == 401;
        if (expireTokens || signedInAgain)
            QVERIFY(*m_client->preferences->getToken() != oldToken);
    }

    // Nobody has signed in, so there are no stored credentials to answer a 401 with. The call ends
    // as a failure of its own kind instead of the empty result a refusal gives.
    void contactsListWithoutStoredUserFailsOn401() {
        const auto outcome = await(m_client->service().contactsList());
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), ServiceFailure::Kind::NoStoredUser);
    }

    void contactChangesRoundTrip() {
        QVERIFY(signIn());
        // These values hold characters with a meaning in form encoding: a bare & would split the
        // field, a bare + would arrive as a space, and = and % would be misread. They must be
        // escaped once and come back unchanged.
        QVERIFY(
            await(m_client->service().addContacts("Zoë", "O'Neil & Co", "+44 20 7946 0000", "A+B=C 100%", 1))
                .value.value_or(false));
        const auto added = lastRequest(*m_service, kApi + "/contacts");
        const auto fields = formFields(added.value("body").toString());
        const QStringList names{"first_name", "last_name", "phone_number", "company_name", "token", "shared"};
        for (qsizetype i = 0; i < names.size(); ++i)
            QCOMPARE(fields[i].first, names[i]);
        QCOMPARE(fields[1].second, QStringLiteral("O'Neil & Co"));
        QCOMPARE(fields[3].second, QStringLiteral("A+B=C 100%"));
        QCOMPARE(fields[4].second, *m_client->preferences->getToken());
        QCOMPARE(fields[5].second, QStringLiteral("1"));

        // Adding answers only true or false, so the new contact's id has to be looked up in a
        // fresh list.
        const QList<Contact> contacts = (**await(m_client->service().contactsList()).value)->contacts();
        const auto zoe = std::find_if(contacts.begin(), contacts.end(), [](const Contact& c) {
            return c.first_name == QString::fromUtf8("Zoë");
        });
        QVERIFY(zoe != contacts.end());
        QCOMPARE(zoe->company_name, QStringLiteral("A+B=C 100%"));
        // The id is a number in the list, while update and delete take it as text, because it
        // becomes part of the path.
        const QString id = QString::number(*zoe->id);

        QVERIFY(
            await(m_client->service().updateContact("Zoe", "", "+1 2", "", id, "0")).value.value_or(false));
        const auto updateFields =
            formFields(lastRequest(*m_service, kApi + "/contacts/" + id).value("body").toString());
        // One field fewer than when adding, so `shared` moves from index 5 to index 4.
        QCOMPARE(updateFields.size(), 5);
        QCOMPARE(updateFields[4], (QPair<QString, QString>("shared", "0")));
        QVERIFY(await(m_client->service().deleteContacts(id)).value.value_or(false));
        // The contact is already gone. The service's refusal is an ordinary false, not a failure,
        // and the same holds for adding a contact with nothing in it.
        QCOMPARE(await(m_client->service().deleteContacts(id)).value, std::optional<bool>(false));
        QCOMPARE(await(m_client->service().addContacts("", "", "", "", 0)).value, std::optional<bool>(false));
    }

    void contactChangeOn401SignsInAgainAndAnswersFalse_data() {
        QTest::addColumn<int>("operation");
        QTest::newRow("add") << 0;
        QTest::newRow("update") << 1;
        QTest::newRow("delete") << 2;
    }
    // Unlike contactsList, a change is not sent again after the new sign-in. The caller gets false
    // although the client now has a valid token, and has to start the change once more.
    void contactChangeOn401SignsInAgainAndAnswersFalse() {
        QFETCH(int, operation);
        QVERIFY(signIn());
        const QString oldToken = *m_client->preferences->getToken();
        m_service->expireSessions();
        UserService service = m_client->service();
        // Only the chosen branch is evaluated, so one change request goes out per row.
        const QFuture<bool> change = operation == 0   ? service.addContacts("A", "", "1", "", 0)
                                     : operation == 1 ? service.updateContact("A", "", "1", "", "1", "0")
                                                      : service.deleteContacts("1");
        QCOMPARE(await(change).value, std::optional<bool>(false));
        // Read without any waiting, so the new token must be stored before the change's future
        // finishes. An upload does not promise this.
        QVERIFY(*m_client->preferences->getToken() != oldToken);
        // Not repeated: one change request, then the sign-in.
        const QJsonArray requests = m_service->requests();
        // init cleared the record, so the three are the sign-in at index 0, the refused change at
        // 1 and the new sign-in at 2. A repeated change would make a fourth.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[2].toObject().value("path").toString(), kApi + "/login_mobile");
    }

    // A 200 with a body that is not JSON says nothing about whether the contact was added, so it
    // must be a failure and not the false of a refusal.
    void contactChangeFailsOnHtmlAfter200() {
        QVERIFY(signIn());
        QVERIFY(m_service->addFault(fault("POST", kApi + "/contacts", 200, "<html/>", "text/html")));
        QVERIFY(await(m_client->service().addContacts("A", "", "1", "", 0)).failure);
    }

    void uploadStreamsTheFileByteForByte() {
        // Kim's, so that the other cases keep a small address book.
        QVERIFY(signIn(false, QStringLiteral("kim@demo.merovox.test")));
        // 2 MiB in a couple of thousand rows with long notes in the company column.
        QByteArray csv = "first_name,last_name,company_name,phone_number,shared\n";
        // A row is about 1,055 bytes, which gives close to 2,000 rows. The filler letter changes
        // with the row (row 0 has a, row 27 has b), so lost or swapped pieces alter the hash. The
        // comma and doubled quotes inside the quoted column are regular CSV.
        for (int row = 0; csv.size() < 2 * 1024 * 1024; ++row)
            csv += "Name" + QByteArray::number(row) + ",Family,\"Company " +
                   QByteArray(1000, 'a' + row % 26) + ", \"\"quoted\"\"\",+1 555 " +
                   QByteArray::number(100000 + row) + ",0\n";
        // The space, the umlaut and the double quote all have to survive in the multipart header
        // that names the file, where a bare quote would end the name early.
        const QString file = m_client->dir.filePath(QString::fromUtf8("contacts ä \"2\".csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(csv) == csv.size());
        // Closing writes out what QFile still buffers; without it the upload could read a file
        // that lacks its end.
        out.close();

        QCOMPARE(await(m_client->service().uploadContacts(file)).value, std::optional<bool>(true));
        const QJsonObject request = lastRequest(*m_service, kApi + "/contacts/bulks");
        const QJsonObject part = request.value("files").toArray().first().toObject();
        QCOMPARE(part.value("name").toString(), QStringLiteral("contacts"));
        QCOMPARE(part.value("content_type").toString(), QStringLiteral("application/octet-stream"));
        QCOMPARE(part.value("size").toInteger(), csv.size());
        // With the size equal as well, the hash shows that the bytes arrived unchanged.
        QCOMPARE(part.value("sha256").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(csv, QCryptographicHash::Sha256).toHex()));
        // Compared only up to the double quote, so the test does not settle how that character is
        // written in the header.
        QVERIFY(part.value("filename").toString().startsWith(QString::fromUtf8("contacts ä ")));
        QCOMPARE(request.value("headers").toObject().value("Authorization").toString(),
                 "Bearer " + *m_client->preferences->getToken());
    }

    // The body is decoded first when it is JSON of any kind, then the status decides; a body that is not JSON
    // fails the call whatever the status.
    void uploadAnswers_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QJsonObject>("injected");
        QTest::addColumn<QVariant>("expected"); // a bool, or the failure's message
        QTest::addColumn<bool>("signsInAgain");

        const QString path = kApi + "/contacts/bulks";
        const auto answer = [&](int status, const QByteArray& body,
                                const QString& type = "application/json") {
            return fault("POST", path, status, body, type);
        };
        const QVariant notJson(QStringLiteral("The answer is not the expected JSON."));
        QTest::newRow("the service's own answer to an unreadable CSV")
            << QByteArray("name;phone\n") << QJsonObject() << QVariant(false) << false;
        QTest::newRow("200 with success true")
            << QByteArray("x") << answer(200, R"({"success":true})") << QVariant(true) << false;
        QTest::newRow("201 with success as the text true")
            << QByteArray("x") << answer(201, R"({"success":"true"})") << QVariant(true) << false;
        QTest::newRow("200 with success false")
            << QByteArray("x") << answer(200, R"({"success":false})") << QVariant(false) << false;
        // An array is valid JSON but has no success member, so even a 200 counts as a refusal.
        QTest::newRow("200 with an array")
            << QByteArray("x") << answer(200, "[]") << QVariant(false) << false;
        QTest::newRow("500 with an array")
            << QByteArray("x") << answer(500, "[]") << QVariant(false) << false;
        // The quotes belong to the body: it is a JSON text standing alone, without an object or
        // array around it, and must still be accepted as JSON.
        QTest::newRow("500 with a JSON text")
            << QByteArray("x") << answer(500, R"("Internal error")") << QVariant(false) << false;
        QTest::newRow("500 with HTML")
            << QByteArray("x") << answer(500, "<html>Error</html>", "text/html") << notJson << false;
        QTest::newRow("200 with HTML")
            << QByteArray("x") << answer(200, "<html/>", "text/html") << notJson << false;
        QTest::newRow("401 with an object")
            << QByteArray("x") << answer(401, R"({"success":false})") << QVariant("UnAuth") << true;
        QTest::newRow("401 with an array")
            << QByteArray("x") << answer(401, "[]") << QVariant("UnAuth") << true;
        QTest::newRow("401 with a JSON text")
            << QByteArray("x") << answer(401, R"("Unauthorized")") << QVariant("UnAuth") << true;
        // Decoding comes before the status, so this 401 is never treated as one: the message is
        // the one for a bad body and no new sign-in follows.
        QTest::newRow("401 with HTML")
            << QByteArray("x") << answer(401, "<html/>", "text/html") << notJson << false;
    }
    void uploadAnswers() {
        QFETCH(QByteArray, file);
        QFETCH(QJsonObject, injected);
        QFETCH(QVariant, expected);
        QFETCH(bool, signsInAgain);
        QVERIFY(signIn());
        const QString oldToken = *m_client->preferences->getToken();
        if (!injected.isEmpty())
            QVERIFY(m_service->addFault(injected));
        const QString name = m_client->dir.filePath("upload.csv");
        QFile out(name);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();
        // Drops the sign-in made above, so that a login request found at the end can only be a new
        // one.
        m_service->clearRequests();

        const auto outcome = await(m_client->service().uploadContacts(name));
        // The type of the expected value picks the check: a bool means the call must end with that
        // value, a text means it must fail with that message.
        if (expected.typeId() == QMetaType::Bool) {
            QVERIFY2(!outcome.failure, qPrintable(outcome.failure ? outcome.failure->message() : QString()));
            QCOMPARE(outcome.value, std::optional<bool>(expected.toBool()));
        } else {
            QVERIFY(outcome.failure);
            QCOMPARE(outcome.failure->message(), expected.toString());
        }
        // The re-sign-in is not waited for by the call; it has stored a fresh token soon after.
        if (signsInAgain)
            QTRY_VERIFY(m_client->preferences->getToken() != oldToken);
        else
            QVERIFY(lastRequest(*m_service, kApi + "/login_mobile").isEmpty());
    }

    // A file that cannot be opened is a failure, so it can be told from a refusal by the service.
    void uploadOfAMissingFileFails() {
        QVERIFY(await(m_client->service().uploadContacts(m_client->dir.filePath("absent.csv"))).failure);
    }

    void forceLogin() {
        QVERIFY(await(m_client->service().forceLogin()).failure); // no stored user
        QVERIFY(signIn());
        QCOMPARE(await(m_client->service().forceLogin()).value, std::optional<bool>(true));
        const User user = *m_client->preferences->getUser();
        const auto fields = formFields(
            lastRequest(*m_service, "/api/kazoo/send_notify_to_kz_device.php").value("body").toString());
        // Comparing the whole list pins the names, the order and that nothing else is sent.
        QCOMPARE(fields, (QList<QPair<QString, QString>>{{"kz_company_uuid", *user.kz_company_uuid},
                                                         {"kz_device_uuid", *user.kz_device_uuid}}));
    }

    void forceLoginSendsNullForAnAbsentValue() {
        QJsonObject data = loginData();
        // Only this value is taken out of a complete answer. Sign-in must still succeed without
        // it, and the gap shows only when forceLogin needs it.
        data.remove("kz_device_uuid");
        QVERIFY(m_service->addFault(
            fault("POST", kApi + "/login_mobile", 200, json({{"success", true}, {"data", data}}))));
        QVERIFY(signIn());
        QCOMPARE(await(m_client->service().forceLogin()).value, std::optional<bool>(false));
        const auto fields = formFields(
            lastRequest(*m_service, "/api/kazoo/send_notify_to_kz_device.php").value("body").toString());
        // The field is sent with the four letters null as its value; it is neither left out nor
        // empty.
        QCOMPARE(fields[1], (QPair<QString, QString>("kz_device_uuid", "null")));
    }

    void softphoneUpdates_data() {
        QTest::addColumn<QJsonObject>("injected");
        QTest::addColumn<int>("expected"); // 1 the answer, 0 none
        QTest::addColumn<QString>("failure");

        const QString path = kApi + "/get_softphone_updates";
        // Only `min_version` varies between these rows, so the difference in result comes from
        // comparing versions.
        const auto answer = [&](const QJsonValue& minVersion) {
            return fault("POST", path, 200,
                         json({{"success", true},
                               {"data", QJsonObject{{"min_version", minVersion},
                                                    {"force_update", 1},
                                                    {"app_url", "https://example.com/get"}}}}));
        };
        QTest::newRow("the service's own answer") << QJsonObject() << 0 << QString();
        QTest::newRow("same version") << answer("1.2.7") << 0 << QString();
        // Two parts are enough: 1.3 counts as newer than the 1.2.7 of the row above, although it
        // has no third part.
        QTest::newRow("1.3 is newer") << answer("1.3") << 1 << QString();
        QTest::newRow("2.0.0 is newer") << answer("2.0.0") << 1 << QString();
        // A version that is not made of plain numbers is a failure, not "no update"; so is the
        // JSON number 128 in the next row.
        QTest::newRow("beta suffix") << answer("1.2.7-beta") << 0 << QStringLiteral("Something Error");
        QTest::newRow("not a text") << answer(128) << 0 << QStringLiteral("Something Error");
        QTest::newRow("500") << fault("POST", path, 500, "{}") << 0 << QStringLiteral("Something Error");
        QTest::newRow("HTML") << fault("POST", path, 200, "<html/>", "text/html") << 0
                              << QStringLiteral("Something Error");
        QTest::newRow("success false")
            << fault("POST", path, 200, R"({"success":false})") << 0 << QStringLiteral("Something Error");
    }
    void softphoneUpdates() {
        QFETCH(QJsonObject, injected);
        QFETCH(int, expected);
        QFETCH(QString, failure);
        if (!injected.isEmpty())
            QVERIFY(m_service->addFault(injected));
        const auto outcome = await(m_client->service().getSoftphoneUpdates());
        if (!failure.isEmpty()) {
            QVERIFY(outcome.failure);
            QCOMPARE(outcome.failure->message(), failure);
            // A failed outcome has no value, so the checks below must not be reached.
            return;
        }
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->has_value(), expected == 1);
        if (expected == 1)
            QCOMPARE((**outcome.value).value("data").toObject().value("force_update").toInt(), 1);
        // No case here signs in first: the question is asked without an account, and the device id
        // is the only field.
        QCOMPARE(
            formFields(lastRequest(*m_service, kApi + "/get_softphone_updates").value("body").toString()),
            (QList<QPair<QString, QString>>{{"device_id", "4"}}));
    }

    void unreachableServiceIsANetworkFailure() {
        // Nothing normally listens on port 1, so the connection is refused. The client is a
        // separate one because m_client points at the running service.
        ClientSide client(configFor(QUrl("http://127.0.0.1:1")));
        const auto update = await(client.service().getSoftphoneUpdates());
        QVERIFY(update.failure);
        QCOMPARE(update.failure->message(), QStringLiteral("Network Error"));
        const auto signIn = await(client.service().signIn(kAlex, "x", false));
        QVERIFY(signIn.failure);
        QCOMPARE(signIn.failure->kind(), ServiceFailure::Kind::Network);
    }

    void hangingRequestEndsAsNetworkFailure() {
        Config config = configFor(m_service->origin());
        // Far below the 5,000 ms the service holds its answer back, so the client's own limit must
        // end the request. It is set before the client is built from this configuration.
        config.transferTimeoutMs = 300;
        ClientSide client(config);
        QVERIFY(m_service->addFault({{"path", kApi + "/login_mobile"}, {"delay_ms", 5000}}));
        const auto outcome =
            await(client.service().signIn(kAlex, AccountServiceProcess::demoPassword(), false));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), ServiceFailure::Kind::Network);
    }

    void desktopSendsNoPushRegistration() {
        QVERIFY(signIn());
        m_service->clearRequests();
        QCOMPARE(await(m_client->service().sendFcmToken()).value, std::optional<bool>(false));
        // Gives a request sent in the background time to arrive; checked at once, the empty record
        // would prove little.
        QTest::qWait(50);
        QVERIFY(m_service->requests().isEmpty());
    }

    void passwordWithSpecialCharactersArrivesIntact() {
        // Besides the separators it holds the literal text %2B, which would turn into a plus sign
        // if the form were decoded twice.
        const QString password = QString::fromUtf8("p+&%= äß=%2B&x");
        // The password is fixed when the service starts, so this case needs a process of its own.
        AccountServiceProcess::Options options;
        options.extraArguments = {"--demo-password", password};
        AccountServiceProcess service(options);
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        ClientSide client(configFor(service.origin()));
        QCOMPARE(await(client.service().signIn(kAlex, password, false)).value, std::optional<bool>(true));
        // The same password without its last letter must be refused. If the value were cut at the
        // first &, both attempts would send the same text and this one would pass too.
        QCOMPARE(await(client.service().signIn(kAlex, password.chopped(1), false)).value,
                 std::optional<bool>(false));
    }

    void logOfAFullRoundHoldsNoSecret() {
        // Qt takes the message handler as a plain function pointer, so the lambda cannot capture
        // anything; a static list is reachable without a capture.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { lines.append(message); });
        QVERIFY(signIn(true));
        // The token of the first sign-in, and below the one of the re-sign-in after it expired.
        QStringList secrets{*m_client->preferences->getToken()};
        m_service->expireSessions();
        // Must come before the other calls: it answers the expired session by signing in again and
        // repeating itself, while adding a contact with the old token would give false.
        QVERIFY(await(m_client->service().contactsList()).value);
        QCOMPARE(await(m_client->service().addContacts("A", "", "1", "", 0)).value,
                 std::optional<bool>(true));
        QCOMPARE(await(m_client->service().forceLogin()).value, std::optional<bool>(true));
        QVERIFY(await(m_client->service().getSoftphoneUpdates()).value);
        // The earlier handler is put back before the checks, so the messages of a failing check
        // are no longer collected.
        qInstallMessageHandler(previous);

        const User user = *m_client->preferences->getUser();
        secrets << *user.password << *user.token << *user.kz_device_uuid;
        // If both tokens were the same, the new sign-in did not take place and the search would
        // cover only one of them.
        QVERIFY(secrets[0] != *user.token);
        const QString log = lines.join('\n');
        // Without any logged line the search below would succeed for nothing.
        QVERIFY(!lines.isEmpty());
        for (const QString& secret : secrets)
            QVERIFY2(!log.contains(secret), qPrintable(log));
    }

    void logoutForgetsTheUser() {
        QVERIFY(signIn(true));
        // Logout finishes later, so the test waits, with the event loop running, before it looks
        // at the preferences. The sign-in above set the remember flag, which makes the final false
        // meaningful.
        const QFuture<void> done = m_client->service().logout();
        QVERIFY(QTest::qWaitFor([&] { return done.isFinished(); }, 10000));
        QVERIFY(!m_client->preferences->getUser());
        QCOMPARE(m_client->preferences->remember(), false);
    }
};

// Runs the cases on a QCoreApplication, which gives the network calls their event loop without
// needing a display. The moc file is included after it because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(UserServiceTest)
#include "tst_userservice.moc"
