#include "contacts/contactlistmodel.h"

#include <QSignalSpy>
#include <QTest>

using namespace merovox;

// Lets the optional types serve as test data columns, which are stored and fetched through the
// meta-type system.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The order differs from that of Contact, where `shared` stands between company and phone. Here it
// comes after the phone, so that it and the owner can be left out; by default a contact is private
// and owned by "17".
Contact contact(qint64 id, std::optional<QString> first, std::optional<QString> last,
                std::optional<QString> company, std::optional<QString> phone, qint64 shared = 0,
                std::optional<QString> owner = QStringLiteral("17")) {
    return {id, std::move(first), std::move(last), std::move(company), shared, std::move(phone), owner};
}

// Ids of the rows on show, in order.
QList<qint64> shownIds(const ContactListModel& model) {
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), ContactListModel::ContactIdRole).toLongLong());
    return ids;
}

} // namespace

class ContactListTest : public QObject {
    Q_OBJECT

    const QList<Contact> m_book = {
        contact(1, "Ann", "Smith", "Acme", "+15550100"),
        contact(2, "Bob", "Smithers", std::nullopt, "5550101"),
        contact(3, "Carla", "Jones", "Blacksmith Forge", "0123"),
        contact(4, "Dan", std::nullopt, "Zeta", std::nullopt),
        contact(5, "Eve", "Stone", "Ok", "15550199"),
    };

private slots:
    void searchRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("ids");
        // Trimmed and without regard to case, "smi" is found in Smith, in Smithers and in the
        // company Blacksmith Forge.
        QTest::newRow("any case, spaces around") << "  SMI  " << QList<qint64>{1, 2, 3};
        QTest::newRow("digits in stored numbers") << "555" << QList<qint64>{1, 2, 5};
        // The plus is compared like any other character: 1 is stored as +15550100 and matches,
        // while 5 is stored as 15550199 and does not.
        QTest::newRow("a plus finds only numbers stored with it") << "+1555" << QList<qint64>{1};
        QTest::newRow("without the plus") << "1555" << QList<qint64>{1, 5};
        // First and last name are searched as one text joined by a space, so "ann sm" runs across
        // "Ann Smith". The words must appear in that order, which is why "smith ann" finds
        // nothing.
        QTest::newRow("first name into last name") << "ann sm" << QList<qint64>{1};
        QTest::newRow("words are not reordered") << "smith ann" << QList<qint64>{};
        QTest::newRow("absent last name") << "dan" << QList<qint64>{4};
        QTest::newRow("last name alone") << "JONES" << QList<qint64>{3};
        QTest::newRow("company") << "acme" << QList<qint64>{1};
        // Several entries lack a company, a last name or a number; such a field must not be
        // searched as if it held the word "null".
        QTest::newRow("an absent company is not a text") << "null" << QList<qint64>{};
        QTest::newRow("nothing matches") << "xyz" << QList<qint64>{};
    }

    void searchRule() {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, ids);
        ContactListModel model;
        model.setContacts(m_book);
        model.search(text);
        QVERIFY(model.searchActive());
        // The query is kept without its outer spaces but in the case it was typed: "  SMI  "
        // becomes "SMI".
        QCOMPARE(model.query(), text.trimmed());
        QCOMPARE(shownIds(model), ids);
    }

    void typingAndDeletingShowsWhatAFreshSearchShows() {
        ContactListModel model;
        model.setContacts(m_book);
        ContactListModel fresh;
        fresh.setContacts(m_book);
        for (const QString text : {"s", "sm", "smi", "smit", "smi", "sm", "s", "so", "o", "ok", "5", "55",
                                   "555", "5550", "55501", "5550", "+", "+1"}) {
            model.search(text);
            fresh.setContacts(m_book);
            fresh.search(QString());
            fresh.search(text);
            QVERIFY2(shownIds(model) == shownIds(fresh), qPrintable(text));
        }
    }

    void blankTextEndsTheSearch() {
        ContactListModel model;
        model.setContacts(m_book);
        // The spies start after the contacts are loaded, so they count just the changes made by
        // searching.
        QSignalSpy active(&model, &ContactListModel::searchActiveChanged);
        QSignalSpy count(&model, &ContactListModel::countChanged);
        model.search(QStringLiteral("jones"));
        QCOMPARE(model.rowCount(), 1);
        // A text of spaces ends the search instead of looking for spaces, and the whole book
        // returns in its order.
        model.search(QStringLiteral("   "));
        QVERIFY(!model.searchActive());
        QCOMPARE(model.query(), QString());
        QCOMPARE(shownIds(model), QList<qint64>({1, 2, 3, 4, 5}));
        // The search goes on and then off, and the count goes from 5 to 1 and back to 5: two
        // signals each.
        QCOMPARE(active.size(), 2);
        QCOMPARE(count.size(), 2);
    }

    void refreshKeepsTheSearchApplied() {
        ContactListModel model;
        model.setContacts(m_book);
        model.search(QStringLiteral("smi"));
        // The query is still "smi", and all three new entries match: Carla by her company, Sam
        // Smiley and Ann Smith by their last names. The rows take the order of the new list, not
        // that of the ids.
        model.setContacts({m_book[2], contact(9, "Sam", "Smiley", std::nullopt, "9"), m_book[0]});
        QCOMPARE(shownIds(model), QList<qint64>({3, 9, 1}));
        QCOMPARE(model.contactCount(), 3);
        // Rows are the rows on screen: the second result is Sam.
        QCOMPARE(model.contactAt(1).value(QStringLiteral("first_name")), QStringLiteral("Sam"));
        // The valid rows are 0 to 2; a row past the end gives an empty map.
        QCOMPARE(model.contactAt(3), QVariantMap());
    }

    // Only the value 1 brings the tag. From 3 upwards the enterprise picture is used; 0, 1, 2 and
    // an absent value get the user picture.
    void kinds_data() {
        QTest::addColumn<QVariant>("shared");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("tag");
        const QString user = QStringLiteral("qrc:/assets/images/user.png");
        const QString enterprise = QStringLiteral("qrc:/assets/images/enterprise.png");
        QTest::newRow("private") << QVariant(0) << user << false;
        QTest::newRow("shared with the team") << QVariant(1) << user << true;
        QTest::newRow("2 counts as private") << QVariant(2) << user << false;
        QTest::newRow("company member") << QVariant(3) << enterprise << false;
        QTest::newRow("above 3 counts as a member") << QVariant(7) << enterprise << false;
        QTest::newRow("absent counts as private") << QVariant() << user << false;
    }

    void kinds() {
        QFETCH(QVariant, shared);
        QFETCH(QString, picture);
        QFETCH(bool, tag);
        Contact entry = m_book[0];
        // An invalid QVariant in the table stands for a contact without the value, which differs
        // from one holding 0.
        entry.shared = shared.isValid() ? std::optional(shared.toLongLong()) : std::nullopt;
        ContactListModel model;
        model.setContacts({entry});
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row, ContactListModel::PictureRole).toString(), picture);
        QCOMPARE(model.data(row, ContactListModel::SharedTagRole).toBool(), tag);
    }

    void onlyTheOwnerEdits_data() {
        QTest::addColumn<std::optional<qint64>>("member");
        QTest::addColumn<std::optional<QString>>("owner");
        QTest::addColumn<bool>("owned");
        QTest::newRow("own contact") << std::optional<qint64>(17) << std::optional<QString>("17") << true;
        QTest::newRow("another member's")
            << std::optional<qint64>(17) << std::optional<QString>("18") << false;
        QTest::newRow("no owner") << std::optional<qint64>(17) << std::optional<QString>() << false;
        // With nobody signed in, the missing member must not be turned into an empty text, or it
        // would equal this empty owner.
        QTest::newRow("nobody signed in") << std::optional<qint64>() << std::optional<QString>("") << false;
        // The member's id 17 becomes the text "17", which differs from "017" although both name
        // the same number.
        QTest::newRow("compared as text")
            << std::optional<qint64>(17) << std::optional<QString>("017") << false;
    }

    void onlyTheOwnerEdits() {
        QFETCH(std::optional<qint64>, member);
        QFETCH(std::optional<QString>, owner);
        QFETCH(bool, owned);
        // The model gets the signed-in member through a function, so each row can supply its own
        // member, or none.
        ContactListModel model([member] { return member; });
        model.setContacts({contact(1, "Ann", "Smith", std::nullopt, "1", 0, owner)});
        QCOMPARE(model.data(model.index(0), ContactListModel::OwnedRole).toBool(), owned);
    }

    void cardTexts() {
        ContactListModel model;
        model.setContacts({m_book[3]});
        const QModelIndex row = model.index(0);
        // Dan has no last name, and the space that joins the two names remains.
        QCOMPARE(model.data(row, ContactListModel::DisplayNameRole), QStringLiteral("Dan "));
        QCOMPARE(model.data(row, ContactListModel::PhoneNumberRole), QString());
        QCOMPARE(model.data(row, ContactListModel::CompanyNameRole), QStringLiteral("Zeta"));
        model.setContacts({m_book[1]});
        // Bob has no company, and the role gives an invalid value rather than an empty text,
        // unlike the absent phone number above. A card can thus tell a missing company from an
        // empty one.
        QVERIFY(!model.data(model.index(0), ContactListModel::CompanyNameRole).isValid());
    }
};

QTEST_GUILESS_MAIN(ContactListTest)
#include "tst_contactlist.moc"
