/*
 * Checks what the contact editor demands before it saves, what it sends to the service, and which
 * answers it reports. Fields are set as properties, the way a QML form sets them; save() then
 * either marks the missing fields or makes one request, and the saved signal follows once the fake
 * service has answered. Calling edit() first turns the save into an update and makes deleting
 * possible. The service is shared by the tests and reset before each one.
 */
#include "contacts/contacteditor.h"
#include "fakecontactsbackend.h"

#include <QSignalSpy>
#include <QTest>

using namespace merovox;
using merovox::testing::FakeContactsBackend;

class ContactEditorTest : public QObject {
    Q_OBJECT

    FakeContactsBackend m_service;

    // Leaves the other fields as they are. The names must match the editor's properties exactly:
    // setProperty() with an unknown name just adds a dynamic property, and the field would stay
    // empty.
    void fill(ContactEditor& editor, const QString& first, const QString& phone) {
        editor.setProperty("firstName", first);
        editor.setProperty("phoneNumber", phone);
    }

private slots:
    void init() { m_service.reset(); }

    void requiredFields_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("firstMark");
        QTest::addColumn<bool>("phoneMark");
        // Both marks are expected from a single save, so the check must not stop at the first
        // missing field.
        QTest::newRow("both empty") << ""
                                    << "" << true << true;
        // Text made up of spaces or tabs counts as missing.
        QTest::newRow("first name of spaces") << "   "
                                              << "123" << true << false;
        QTest::newRow("phone of spaces") << "Ann"
                                         << " \t" << false << true;
        QTest::newRow("both given") << "Ann"
                                    << "123" << false << false;
    }

    void requiredFields() {
        QFETCH(QString, first);
        QFETCH(QString, phone);
        QFETCH(bool, firstMark);
        QFETCH(bool, phoneMark);
        ContactEditor editor(m_service);
        fill(editor, first, phone);
        QCOMPARE(editor.save(), !firstMark && !phoneMark);
        QCOMPARE(editor.firstNameRequired(), firstMark);
        QCOMPARE(editor.phoneNumberRequired(), phoneMark);
        // A save with a missing field sends nothing, a complete one sends exactly one request.
        QCOMPARE(m_service.requests.size(), firstMark || phoneMark ? 0 : 1);
    }

    // The first save marks the first name, the second the phone number. The third succeeds and
    // both marks are still on, so neither filling in a field nor saving takes them away.
    void marksStayOnOnceShown() {
        ContactEditor editor(m_service);
        fill(editor, QString(), QStringLiteral("123"));
        QVERIFY(!editor.save());
        fill(editor, QStringLiteral("Ann"), QString());
        QVERIFY(!editor.save());
        fill(editor, QStringLiteral("Ann"), QStringLiteral("123"));
        QVERIFY(editor.save());
        QVERIFY(editor.firstNameRequired());
        QVERIFY(editor.phoneNumberRequired());
    }

    void createSendsTheTextsAsTyped() {
        ContactEditor editor(m_service);
        fill(editor, QStringLiteral(" Ann "), QStringLiteral(" 123"));
        editor.setProperty("companyName", QStringLiteral("Acme "));
        editor.setProperty("shared", true);
        QSignalSpy saved(&editor, &ContactEditor::saved);
        QVERIFY(editor.save());
        // Spaces around the texts are sent unchanged, although the check for required fields
        // ignores them. The last name, which was not set, goes out as an empty text, and the
        // switch as the number 1.
        QCOMPARE(m_service.requests.first().toList(), QVariantList({"add", " Ann ", "", " 123", "Acme ", 1}));
        QTRY_COMPARE(saved.size(), 1);
    }

    // An update sends the switch as "0" or "1", while adding a contact sends a number. Only 1
    // turns the switch on, so a company member with 3 is shown as off and saved as "0".
    void editSendsTheSwitchAsText_data() {
        QTest::addColumn<int>("shared");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("sent");
        QTest::newRow("private") << 0 << false << "0";
        QTest::newRow("shared") << 1 << true << "1";
        QTest::newRow("company member") << 3 << false << "0";
    }

    void editSendsTheSwitchAsText() {
        QFETCH(int, shared);
        QFETCH(bool, switchOn);
        QFETCH(QString, sent);
        ContactEditor editor(m_service);
        // The keys are the contact's field names. The absent last name turns into an empty text,
        // the number 42 is sent as "42", and the owner is not part of the request.
        editor.edit({{"id", 42},
                     {"first_name", "Ann"},
                     {"last_name", QVariant()},
                     {"company_name", "Acme"},
                     {"shared", shared},
                     {"phone_number", "555"},
                     {"owner_id", "17"}});
        QVERIFY(editor.editing());
        QCOMPARE(editor.property("shared").toBool(), switchOn);
        QCOMPARE(editor.property("lastName").toString(), QString());
        QVERIFY(editor.save());
        QCOMPARE(m_service.requests.first().toList(),
                 QVariantList({"update", "Ann", "", "555", "Acme", "42", sent}));
    }

    void onlyAnAcceptedChangeIsReported_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("fails");
        QTest::newRow("accepted") << true << false;
        QTest::newRow("refused") << false << false;
        // With the answer set to true, a missing signal can be due only to the error.
        QTest::newRow("failed") << true << true;
    }

    void onlyAnAcceptedChangeIsReported() {
        QFETCH(bool, answer);
        QFETCH(bool, fails);
        m_service.answer = answer;
        m_service.fails = fails;
        ContactEditor editor(m_service);
        // Last name, company and switch are left out here; the editor must cope with a map that
        // lacks them.
        editor.edit({{"id", 7}, {"first_name", "Ann"}, {"phone_number", "555"}});
        QSignalSpy saved(&editor, &ContactEditor::saved);
        QSignalSpy removed(&editor, &ContactEditor::removed);
        QVERIFY(editor.save());
        // Sent while the save is still unanswered; the delete does not wait for it, so both
        // answers arrive during the wait below.
        editor.remove();
        QCOMPARE(m_service.requests.last().toList(), QVariantList({"delete", "7"}));
        const int expected = answer && !fails ? 1 : 0;
        // A fixed wait is needed because 0 is an expected count: QTRY_COMPARE would accept it at
        // once, before any answer had arrived.
        QTest::qWait(20);
        QCOMPARE(saved.size(), expected);
        QCOMPARE(removed.size(), expected);
        // A refused change keeps what was typed.
        QCOMPARE(editor.property("firstName").toString(), QStringLiteral("Ann"));
    }

    // Without edit() there is no id to delete, so remove() must send nothing.
    void aNewContactCannotBeDeleted() {
        ContactEditor editor(m_service);
        editor.remove();
        QVERIFY(m_service.requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ContactEditorTest)
#include "tst_contacteditor.moc"
