// The transfer search: what counts as a number, which extensions a text finds (digits inside the
// extension's text, leading zeros kept; names without regard to case), the typed-number target.

#include "call/transfersearch.h"

#include <QTest>

using namespace merovox;

namespace {

// An empty name is stored as absent, not as an empty text, so extension({}, "0201") gives an entry
// that has a number but no name. The last name stays absent unless it is passed.
Extension extension(const QString& name, const QString& number, std::optional<QString> lastName = {}) {
    Extension e;
    e.member_name = name.isEmpty() ? std::nullopt : std::optional(name);
    e.lastName = lastName;
    e.member_extension = number;
    return e;
}

// Keeps the order in which the search returns its results, so a comparison with the list checks
// their order as well as their content.
QStringList extensionsOf(const TransferSearch& search) {
    QStringList list;
    for (const Extension& e : search.extensionResults())
        list.append(e.member_extension);
    return list;
}

Contact contact(qint64 shared, const QString& first, const QString& phone) {
    Contact c;
    c.shared = shared;
    c.first_name = first;
    c.phone_number = phone;
    return c;
}

} // namespace

class TransferSearchTest : public QObject {
    Q_OBJECT

private slots:
    // Every whole number in these rows is also numeric, but not the reverse: "1.5" and "1e3" are
    // numeric without being whole.
    void numeric_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<bool>("whole");
        QTest::newRow("digits") << "20" << true << true;
        QTest::newRow("leading zeros") << "0044" << true << true;
        QTest::newRow("signed") << "-12" << true << true;
        QTest::newRow("plus") << "+4420" << true << true;
        // Spaces at the ends are accepted, while the space inside "12 34" makes the text no number
        // at all.
        QTest::newRow("spaces around") << " 999 " << true << true;
        QTest::newRow("fraction") << "1.5" << true << false;
        QTest::newRow("point first") << ".5" << true << false;
        QTest::newRow("exponent") << "1e3" << true << false;
        QTest::newRow("signed exponent") << "2.5E-4" << true << false;
        QTest::newRow("bare point") << "." << false << false;
        // A point needs a digit after it: ".5" is a number, "5." is not.
        QTest::newRow("trailing point") << "5." << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("letters") << "ann" << false << false;
        QTest::newRow("inner space") << "12 34" << false << false;
        QTest::newRow("sign only") << "-" << false << false;
        QTest::newRow("hex") << "0x1f" << false << false;
        QTest::newRow("star") << "*20" << false << false;
    }

    void numeric() {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QFETCH(bool, whole);
        QCOMPARE(isNumeric(text), numeric);
        QCOMPARE(isWholeNumber(text), whole);
    }

    // The expected lists depend on the four extensions set up in search(): Anna 201, Joanne Lee
    // 120, Sam 305 and a nameless 0201. A change there changes these rows.
    void search_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QString>("typedTarget");
        // "20" lies inside 201, 120 and 0201 but not in 305. The results follow the order of the
        // list given, not the place of the match, and with results there is no typed-number
        // target.
        QTest::newRow("digits inside, list order") << "20" << QStringList{"201", "120", "0201"} << QString();
        // Compared as a number, 02 would be 2 and would also fit 201 and 120. As text it is found
        // in 0201 alone.
        QTest::newRow("leading zero") << "02" << QStringList{"0201"} << QString();
        // The text may sit anywhere in the name: "ann" begins Anna and lies in the middle of
        // Joanne.
        QTest::newRow("name") << "ann" << QStringList{"201", "120"} << QString();
        QTest::newRow("name upper case") << "ANN" << QStringList{"201", "120"} << QString();
        // A whole number that no extension contains is offered as the target itself.
        QTest::newRow("no number") << "999" << QStringList{} << "999";
        QTest::newRow("typed zeros kept") << "0044" << QStringList{} << "0044";
        // Numeric but not whole, so it gives no target although nothing was found.
        QTest::newRow("fraction not dialled") << "1.5" << QStringList{} << QString();
        QTest::newRow("no name") << "bob" << QStringList{} << QString();
        QTest::newRow("empty") << "" << QStringList{} << QString();
    }

    void search() {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QFETCH(QString, typedTarget);
        TransferSearch search(nullptr);
        search.setExtensions({extension("Anna", "201"), extension("Joanne", "120", "Lee"), extension("Sam", "305"),
                              extension({}, "0201")});
        search.onChanged(typed);
        QCOMPARE(extensionsOf(search), found);
        QCOMPARE(search.hasQuery(), !typed.isEmpty());
        QCOMPARE(search.typedNumberTarget(), typedTarget);
        // Resetting must drop the query and the results together, whatever was typed before.
        search.defaultValue();
        QVERIFY(!search.hasQuery());
        QCOMPARE(search.count(), 0);
    }

    void rowsShowNameAndTheExtensionAsText() {
        TransferSearch search(nullptr);
        // One of the three contacts becomes an extension: Ann, with shared 3 and a number of
        // digits. The contact with shared 1 is left out despite its valid number, and "x12" is
        // left out because it is not a number.
        search.setExtensions(Extension::fromContacts(
            {contact(3, "Ann", "0201"), contact(1, "Private", "0202"), contact(3, "Bo", "x12")}));
        QCOMPARE(search.extensions().size(), 1);
        search.onChanged("0201");
        QCOMPARE(search.count(), 1);
        const QModelIndex row = search.index(0);
        // The name is first name, space, last name, so an absent last name leaves the space at the
        // end.
        QCOMPARE(search.data(row, TransferSearch::NameRole).toString(), QStringLiteral("Ann "));
        QCOMPARE(search.data(row, TransferSearch::ExtensionRole).toString(), QStringLiteral("0201"));
        // The argument is a row of the current results, so the search has to come first.
        search.select(0);
        QCOMPARE(search.selectedExtension(), QStringLiteral("0201"));
        QCOMPARE(search.selectedName(), QStringLiteral("Ann "));
    }
};

QTEST_GUILESS_MAIN(TransferSearchTest)
#include "tst_transfersearch.moc"
