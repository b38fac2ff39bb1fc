// The address book's index against the search rule as it reads: a contact matches when the query occurs
// in its full name, its last name or its company name in lower case, or in its phone number as stored.
#include "contacts/contactnames.h"
#include "core/contactbook.h"

#include <QRandomGenerator>
#include <QTest>

using namespace merovox;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

bool matchesByRule(const Contact& contact, const QString& query) {
    const QString first = contact.first_name.value_or(QString()).toLower();
    const QString last = contact.last_name.value_or(QString()).toLower();
    return (first + QLatin1Char(' ') + last).contains(query) ||
           contact.phone_number.value_or(QString()).contains(query) ||
           (contact.company_name && contact.company_name->toLower().contains(query)) ||
           (contact.last_name && last.contains(query));
}

ContactBook::Rows rowsByRule(const QList<Contact>& contacts, const QString& query) {
    ContactBook::Rows rows;
    for (qsizetype row = 0; row < contacts.size(); ++row) {
        if (matchesByRule(contacts[row], query))
            rows.push_back(row);
    }
    return rows;
}

// Texts from a small alphabet, so that characters and pairs repeat across many contacts; with upper case,
// a letter whose lower case is not one character (U+0130), a character outside the basic plane and
// separators, some absent.
std::optional<QString> text(QRandomGenerator& random, int longest) {
    static const QStringList pieces = {"a", "A", "b", "B", "e", "É",          "é", " ", "+",
                                       "1", "5", "0", "-", "İ", "\U0001F600", "s", "S", "m"};
    if (random.bounded(8) == 0)
        return std::nullopt;
    QString value;
    for (int i = random.bounded(longest + 1); i > 0; --i)
        value += pieces[random.bounded(pieces.size())];
    return value;
}

QList<Contact> addressBook(int size) {
    QRandomGenerator random(5);
    QList<Contact> contacts;
    for (int i = 0; i < size; ++i) {
        contacts.append({random.bounded(4) ? std::optional<qint64>(i) : std::nullopt, text(random, 6),
                         text(random, 6), text(random, 8),
                         random.bounded(4) ? std::optional<qint64>(random.bounded(5)) : std::nullopt,
                         text(random, 7), text(random, 3)});
    }
    return contacts;
}

// Queries of one to five characters cut from the contacts' own texts and lowered, and some that no
// contact holds.
QStringList queries(const QList<Contact>& contacts) {
    QRandomGenerator random(9);
    QStringList queries = {"zz", "q", "\U0001F601", "a  ", " "};
    for (int i = 0; i < 600; ++i) {
        const Contact& contact = contacts[random.bounded(contacts.size())];
        const QString source =
            (contact.first_name.value_or(QString()) + ' ' + contact.last_name.value_or(QString()) +
             contact.phone_number.value_or(QString()) + contact.company_name.value_or(QString()))
                .toLower();
        if (source.isEmpty())
            continue;
        const qsizetype start = random.bounded(source.size());
        queries.append(source.mid(start, 1 + random.bounded(5)));
    }
    queries.removeDuplicates();
    return queries;
}

} // namespace

class ContactBookTest : public QObject {
    Q_OBJECT

private slots:
    void matchesWhatTheRuleMatches() {
        const QList<Contact> contacts = addressBook(3000);
        const ContactBook book(contacts);
        for (const QString& query : queries(contacts)) {
            const ContactBook::Rows expected = rowsByRule(contacts, query);
            QVERIFY2(book.matching(query) == expected, qPrintable(query));
            // Looking only at the results of a shorter query that this one contains changes nothing.
            const ContactBook::Rows wider = book.matching(query.left(query.size() - 1));
            if (query.size() > 1)
                QVERIFY2(book.matching(query, &wider) == expected, qPrintable(query));
        }
    }

    void lastNameOnItsOwn() {
        // The query "b" is in the last name; the full name of a contact without a first name begins with a
        // space, which a query must not need.
        const QList<Contact> contacts = {
            {1, std::nullopt, "Bo", std::nullopt, 0, std::nullopt, std::nullopt},
            {2, "Al", std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}};
        const ContactBook book(contacts);
        QCOMPARE(book.matching(u"bo"), ContactBook::Rows({0}));
        QCOMPARE(book.matching(u" bo"), ContactBook::Rows({0}));
        QCOMPARE(book.matching(u"al "), ContactBook::Rows({1}));
        QCOMPARE(book.matching(u"alb"), ContactBook::Rows());
    }

    void givesBackTheContactsAsTheyCame() {
        const QList<Contact> contacts = addressBook(500);
        const ContactBook book(contacts);
        QCOMPARE(book.contacts(), contacts);
        for (qsizetype row : {qsizetype(0), qsizetype(17), qsizetype(499)}) {
            const Contact contact = book.contact(row);
            QCOMPARE(contact, contacts[row]);
            QCOMPARE(contact.company_name.has_value(), contacts[row].company_name.has_value());
            QCOMPARE(contact.id.has_value(), contacts[row].id.has_value());
        }
        QCOMPARE(ContactBook().contacts(), QList<Contact>());
    }

    void namesByExactNumber_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("the first of two with the number") << "202" << std::optional<QString>("Ann Smith");
        QTest::newRow("no trimming") << " 202" << std::optional<QString>();
        QTest::newRow("leading zeros count") << "0202" << std::optional<QString>("Cy ");
        QTest::newRow("an empty number is a number") << "" << std::optional<QString>(" Dee");
        QTest::newRow("nobody") << "999" << std::optional<QString>();
    }

    void namesByExactNumber() {
        QFETCH(QString, number);
        QFETCH(std::optional<QString>, name);
        const ContactNames names(QList<Contact>{{1, "Ann", "Smith", std::nullopt, 0, "202", "1"},
                                                {2, "Bob", "Stone", std::nullopt, 0, "202", "1"},
                                                {3, "Cy", std::nullopt, std::nullopt, 0, "0202", "1"},
                                                {4, "Ed", "Nobody", std::nullopt, 0, std::nullopt, "1"},
                                                {5, std::nullopt, "Dee", std::nullopt, 0, "", "1"}});
        QCOMPARE(names.nameFor(number), name);
        QCOMPARE(names.hasContact(number), name.has_value());
    }
};

QTEST_GUILESS_MAIN(ContactBookTest)
#include "tst_contactbook.moc"
