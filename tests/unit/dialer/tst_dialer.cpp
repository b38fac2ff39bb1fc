// The dialer's rules: the number field's filter and the contact match under the number.

#include "core/contact.h"
#include "core/localstore.h"
#include "dialer/dialercontactmatch.h"
#include "dialer/dialerinputfilter.h"

#include <QTemporaryDir>
#include <QTest>

using namespace merovox;

namespace {

Contact contact(const QString& first, std::optional<QString> last, std::optional<QString> number) {
    Contact result;
    result.first_name = first;
    result.last_name = std::move(last);
    result.phone_number = std::move(number);
    return result;
}

} // namespace

class DialerTest : public QObject {
    Q_OBJECT

private slots:
    void filter_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("keptCursor");
        QTest::newRow("digit typed") << "12"
                                     << "123" << 3 << "123" << 3;
        QTest::newRow("letter typed") << "12"
                                      << "12a" << 3 << "12" << 2;
        QTest::newRow("hash typed") << "123"
                                    << "123#" << 4 << "123#" << 4;
        QTest::newRow("dash and star") << "1"
                                       << "1-*" << 3 << "1-*" << 3;
        QTest::newRow("plus typed") << ""
                                    << "+" << 1 << "" << 0;
        QTest::newRow("paste mixed") << ""
                                     << "+1 (555) 12-3*#" << 15 << "155512-3*#" << 10;
        QTest::newRow("typed in the middle") << "1234"
                                             << "12x34" << 3 << "1234" << 2;
        QTest::newRow("keypad hash kept") << "123#"
                                          << "123#4" << 5 << "123#4" << 5;
        QTest::newRow("deleting") << "123#"
                                  << "12#" << 2 << "12#" << 2;
        QTest::newRow("replace selection") << "1234"
                                           << "1a4" << 2 << "14" << 1;
    }

    void filter() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, keptCursor);
        // The cursor goes in as a place in the edited text and comes out as a place in the
        // filtered one, so it can be compared only after this call.
        QCOMPARE(DialerInputFilter::filtered(before, after, &cursor), kept);
        QCOMPARE(cursor, keptCursor);
    }

    void match_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("showAdd");
        QTest::addColumn<QString>("name");
        QTest::newRow("exact") << "123" << false << "Sam Rivera";
        QTest::newRow("shorter") << "12" << true << "";
        // Kim and Alex share this number, and the earlier one in the list gives the name.
        QTest::newRow("first of two wins") << "555" << false << "Kim Lee";
        // The name is put together as first name, space, last name, so the space stays when there
        // is no last name.
        QTest::newRow("separator kept") << "12-3" << false << "Dana ";
        QTest::newRow("no trimming") << " 123" << true << "";
        // An empty field offers no contact to add, and it must not match the contact that has no
        // number.
        QTest::newRow("empty") << "" << false << "";
    }

    void match() {
        QFETCH(QString, number);
        QFETCH(bool, showAdd);
        QFETCH(QString, name);
        const QList<Contact> cache = {contact("Nobody", "Number", std::nullopt),
                                      contact("Sam", "Rivera", "123"), contact("Kim", "Lee", "555"),
                                      contact("Alex", "Morgan", "555"),
                                      contact("Dana", std::nullopt, "12-3")};
        QTemporaryDir folder;
        LocalStore store([] { return std::optional<qint64>(1); });
        QVERIFY(store.open(folder.path()));
        store.addContacts(cache);
        DialerContactMatch dialerMatch(
            [&store](const QString& phone) { return store.contactWithNumber(phone); });
        dialerMatch.check(number);
        QCOMPARE(dialerMatch.showAddToContacts(), showAdd);
        QCOMPARE(dialerMatch.matchedContactName(), name);
    }
};

QTEST_GUILESS_MAIN(DialerTest)

#include "tst_dialer.moc"
