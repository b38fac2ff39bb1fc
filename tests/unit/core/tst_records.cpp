/*
 * Checks how users, contacts, extensions and call entries are read from JSON or variant maps and
 * written back. Most tests feed a literal or a hand-made record through fromJson and toJson,
 * compare the written bytes so that key order counts, and read the output again to see that
 * nothing is lost. A slot whose name ends in _data fills a table, and the slot named without that
 * ending runs once for each row. The tests share only constant input, so their order does not
 * matter.
 */
#include "core/contact.h"
#include "core/extension.h"
#include "core/mycall.h"
#include "core/user.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace merovox;

namespace {

// Parses a literal that has to be a JSON object. Q_ASSERT is compiled out in release builds, where
// malformed text would give an empty object and the test would go on with a record without keys.
QJsonObject object(const char* json) {
    const auto document = QJsonDocument::fromJson(json);
    Q_ASSERT(document.isObject());
    return document.object();
}

// Holds the sixteen keys a user record writes, in the order toJson gives them, plus "extra", which
// the record does not know.
const char* const kLoginData =
    R"({"username":"201","realm":"demo.merovox.test","server_id":4,)"
    "\"server_url\":\"wss://pbx1.example:8443\",\"server_failover\":\"wss://pbx2.example:8443\","
    R"("company_name":"Merovox Demo","lang":"en","token":"tok-1","member_id":17,)"
    R"("member_first_name":"Alex","member_last_name":"Morgan","full_name":"Alex Morgan",)"
    R"("password":null,"email":null,"kz_company_uuid":"c-1","kz_device_uuid":"d-1",)"
    R"("extra":"dropped"})";

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    // QJsonObject keeps its keys sorted, so the order of the literal is lost in parsing and the
    // order compared here comes from toJson alone. The unknown "extra" is dropped, while the null
    // password and email are written as null and not left out.
    void userKeepsEveryKeyInOrder() {
        const auto user = User::fromJson(object(kLoginData));
        QVERIFY(user);
        QCOMPARE(user->member_id, 17);
        QCOMPARE(
            user->toJson().toJson(),
            QByteArray(
                R"({"username":"201","realm":"demo.merovox.test","server_id":4,)"
                "\"server_url\":\"wss://pbx1.example:8443\",\"server_failover\":\"wss://pbx2.example:8443\","
                R"("company_name":"Merovox Demo","lang":"en","token":"tok-1","member_id":17,)"
                R"("member_first_name":"Alex","member_last_name":"Morgan","full_name":"Alex Morgan",)"
                R"("password":null,"email":null,"kz_company_uuid":"c-1","kz_device_uuid":"d-1"})"));
        // Reads the record back from a variant map instead of a QJsonObject. Both sides are
        // optionals, so a failed read shows up as a difference too.
        QCOMPARE(User::fromJson(user->toJson().toVariantMap()), user);
    }

    // Two keys go in and sixteen come out: an absent key reads as an empty optional and is still
    // written, as null.
    void missingKeysBecomeNull() {
        const auto user =
            User::fromJson(object("{\"username\":\"201\",\"server_url\":\"ws://127.0.0.1:5066\"}"));
        QVERIFY(user);
        QVERIFY(!user->server_failover);
        const QByteArray json = user->toJson().toJson();
        QVERIFY(json.contains(R"("server_failover":null)"));
        // A key added to the user's toJson changes this count as well as the expected text in
        // userKeepsEveryKeyInOrder.
        QCOMPARE(user->toJson().keys().size(), 16);
    }

    // Each row has one value of the wrong type, so the key named in the error can only be that
    // one. Text and numbers are not converted into each other: "17" is refused for member_id, and
    // 5 for token.
    void wrongTypeFailsTheWholeRecord_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");

        QTest::newRow("user: member id as text")
            << "User" << QByteArray(R"({"username":"201","member_id":"17"})") << "member_id";
        QTest::newRow("user: token as number") << "User" << QByteArray(R"({"token":5})") << "token";
        // JSON has a single number type, so 4.5 would pass a plain check for a number. A
        // whole-number field has to refuse it, not cut it to 4.
        QTest::newRow("user: server id with a fraction")
            << "User" << QByteArray(R"({"server_id":4.5})") << "server_id";
        QTest::newRow("user: realm as truth value") << "User" << QByteArray(R"({"realm":true})") << "realm";
        QTest::newRow("user: failover as list")
            << "User" << QByteArray(R"({"server_failover":["a"]})") << "server_failover";
        QTest::newRow("user: full name as object")
            << "User" << QByteArray(R"({"full_name":{"a":1}})") << "full_name";
        // The valid id does not save the record: nothing is returned, rather than a contact with
        // shared left empty.
        QTest::newRow("contact: shared as text")
            << "Contact" << QByteArray(R"({"id":3,"shared":"1"})") << "shared";
        QTest::newRow("contact: phone as number")
            << "Contact" << QByteArray(R"({"phone_number":201})") << "phone_number";
        QTest::newRow("contact: id as text") << "Contact" << QByteArray(R"({"id":"3"})") << "id";
        QTest::newRow("contact: owner as number")
            << "Contact" << QByteArray(R"({"owner_id":12})") << "owner_id";
    }

    void wrongTypeFailsTheWholeRecord() {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, key);

        QString error;
        const QJsonObject input = QJsonDocument::fromJson(json).object();
        // The two readers return different optional types, so has_value() is needed to bring both
        // branches to a bool.
        const bool read = record == u"User" ? User::fromJson(input, &error).has_value()
                                            : Contact::fromJson(input, &error).has_value();
        QVERIFY(!read);
        // The key is looked for with its quotes, since a bare id would also be found inside
        // owner_id.
        QVERIFY2(error.startsWith(record + u':') && error.contains(u'"' + key + u'"'), qPrintable(error));
    }

    // An error may name the key but not what was read for it. The first record fails on a password
    // given as a number, the second on a token inside a list, where a message that printed the
    // refused JSON would show it.
    void errorNeverShowsTheValue() {
        QString error;
        QVERIFY(!User::fromJson(object(R"({"password":12345678, "token":"secret-token"})"), &error));
        QVERIFY(!error.contains(u"12345678"));
        QVERIFY(!User::fromJson(object(R"({"token":["secret-token"]})"), &error));
        QVERIFY(!error.contains(u"secret-token"));
    }

    // The phone number keeps its plus, brackets, spaces and dash, as a contact stores the text
    // unfiltered. The owner is text, while id and shared are numbers.
    void contactRoundTrip() {
        const auto contact = Contact::fromJson(object(
            R"({"owner_id":"9","phone_number":"+1 (555) 010-2","shared":1,"company_name":null,"last_name":"Lee","first_name":"Kim","id":44})"));
        QVERIFY(contact);
        QCOMPARE(contact->toJson().toJson(),
                 QByteArray(R"({"id":44,"first_name":"Kim","last_name":"Lee","company_name":null,"shared":1,)"
                            R"("phone_number":"+1 (555) 010-2","owner_id":"9"})"));
        QCOMPARE(Contact::fromJson(contact->toJson().toVariantMap()), contact);
    }

    // Goes through bytes and the parser, because quotes, backslashes and line breaks are escaped
    // only when JSON is written as text. A variant map would skip that step.
    void textIsEscaped() {
        Contact contact;
        contact.first_name = QStringLiteral("Zoë \"Z\" \\ O'Neil\n");
        const QByteArray json = contact.toJson().toJson();
        QCOMPARE(Contact::fromJson(QJsonDocument::fromJson(json).object())->first_name, contact.first_name);
    }

    // A contact gives an extension only if shared is 3 and the phone number consists of one or
    // more digits from 0 to 9. An invalid QVariant stands for an empty optional, which is a
    // different case from 0 or an empty string.
    void extensionsFromContacts_data() {
        QTest::addColumn<QVariant>("shared");
        QTest::addColumn<QVariant>("phone");
        QTest::addColumn<QString>("number"); // what the extension dials; empty: no extension

        QTest::newRow("kind 3 with 201") << QVariant(3) << QVariant("201") << "201";
        // The number has to stay text all the way, since as an integer 0201 would come out as 201.
        QTest::newRow("kind 3 with a leading zero") << QVariant(3) << QVariant("0201") << "0201";
        // This is above 18446744073709551615, the largest unsigned 64-bit value, so a check by
        // integer conversion would refuse it.
        QTest::newRow("kind 3 longer than a 64-bit number")
            << QVariant(3) << QVariant("99999999999999999999") << "99999999999999999999";
        QTest::newRow("kind 1") << QVariant(1) << QVariant("201") << "";
        QTest::newRow("kind 2") << QVariant(2) << QVariant("201") << "";
        QTest::newRow("kind 0") << QVariant(0) << QVariant("201") << "";
        QTest::newRow("kind 4") << QVariant(4) << QVariant("201") << "";
        QTest::newRow("no kind") << QVariant() << QVariant("201") << "";
        QTest::newRow("kind 3 without number") << QVariant(3) << QVariant() << "";
        QTest::newRow("kind 3 with empty number") << QVariant(3) << QVariant("") << "";
        QTest::newRow("kind 3 with letters") << QVariant(3) << QVariant("20a") << "";
        QTest::newRow("kind 3 with a sign") << QVariant(3) << QVariant("+201") << "";
        QTest::newRow("kind 3 with spaces") << QVariant(3) << QVariant(" 201") << "";
        // These are 2, 0 and 1 in another script. QChar::isDigit accepts them, so a check built on
        // it would let this row through.
        QTest::newRow("kind 3 with Arabic-Indic digits")
            << QVariant(3) << QVariant("\u0662\u0660\u0661") << "";
    }

    void extensionsFromContacts() {
        QFETCH(QVariant, shared);
        QFETCH(QVariant, phone);
        QFETCH(QString, number);

        Contact contact{7, QStringLiteral("Sam"), QStringLiteral("Rivera"), {}, {}, {}, {}};
        if (shared.isValid())
            contact.shared = shared.toLongLong();
        if (phone.isValid())
            contact.phone_number = phone.toString();
        const auto extension = Extension::fromContact(contact);
        QCOMPARE(extension.has_value(), !number.isEmpty());
        if (extension) {
            QCOMPARE(extension->toJson().value(QStringLiteral("member_extension")).toString(), number);
            // The extension takes the first name alone, without Rivera.
            QCOMPARE(extension->member_name, QStringLiteral("Sam"));
            QCOMPARE(extension->toJson().keys(),
                     QStringList({"member_id", "member_name", "member_extension"}));
        }
    }

    // Contact 2 drops out for its kind and contact 3 for its letter. The others close up, so index
    // 1 of the result is contact 4.
    void extensionListKeepsContactOrderAndSkipsBadNumbers() {
        const QList<Contact> contacts{
            {1, QStringLiteral("A"), {}, {}, 3, QStringLiteral("203"), {}},
            {2, QStringLiteral("B"), {}, {}, 1, QStringLiteral("204"), {}},
            {3, QStringLiteral("C"), {}, {}, 3, QStringLiteral("x"), {}},
            {4, QStringLiteral("D"), {}, {}, 3, QStringLiteral("0201"), {}},
        };
        const auto extensions = Extension::fromContacts(contacts);
        QCOMPARE(extensions.size(), 2);
        QCOMPARE(extensions[0].member_id, 1);
        QCOMPARE(extensions[1].toJson().toJson(),
                 QByteArray(R"({"member_id":4,"member_name":"D","member_extension":"0201"})"));
    }

    // QDateTime counts in milliseconds, so a detour through it would lose the last 456
    // microseconds.
    void callTimeKeepsMicroseconds() {
        const Instant time{std::chrono::microseconds(1733400000123456)};
        const MyCall call{QStringLiteral("17"), QStringLiteral("Kim Lee"), QStringLiteral("203"),
                          MyCall::kAnswered, time};
        const OrderedMap map = call.toJson();
        QCOMPARE(map.keys(), QStringList({"id", "full_name", "phone_number", "call_status", "time"}));
        const auto back = MyCall::fromJson(map.toVariantMap());
        QVERIFY(back);
        QCOMPARE(back->time->time_since_epoch().count(), 1733400000123456);
        QCOMPARE(*back, call);
    }

    void callRejectsWrongTypes_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");

        QTest::newRow("time as text") << "time" << QVariant(QStringLiteral("2024-12-05 10:00:00.000"));
        // A bare number is refused because it does not say whether it counts seconds, milliseconds
        // or microseconds.
        QTest::newRow("time as number") << "time" << QVariant(1733400000);
        QTest::newRow("status as text") << "call_status" << QVariant(QStringLiteral("3"));
        QTest::newRow("owner as number") << "id" << QVariant(17);
        QTest::newRow("number as number") << "phone_number" << QVariant(203);
    }

    void callRejectsWrongTypes() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);

        // Starts from a map written by toJson and swaps one value; insert() overwrites the key
        // that is already there.
        QVariantMap map = MyCall{QStringLiteral("17"), {}, QStringLiteral("203"), 2, currentInstant()}
                              .toJson()
                              .toVariantMap();
        map.insert(key, value);
        QString error;
        QVERIFY(!MyCall::fromJson(map, &error));
        QVERIFY2(error.contains(u'"' + key + u'"'), qPrintable(error));
    }

    // An explicit null and an absent key both read as empty: id is null in the map, and
    // call_status is not in it. A QDateTime is taken as a time, its milliseconds times 1000.
    void callAcceptsNullsAndQtDateTime() {
        const QVariantMap map{{"id", QVariant::fromValue(nullptr)},
                              {"time", QDateTime::fromMSecsSinceEpoch(1733400000123)}};
        const auto call = MyCall::fromJson(map);
        QVERIFY(call);
        QVERIFY(!call->id && !call->call_status);
        QCOMPARE(call->time->time_since_epoch().count(), 1733400000123000);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
