/*
 * Checks the contacts CSV parser with two data-driven tests, one for files it must read and one
 * for files it must refuse. The parser returns either a list of entries or an error text, and each
 * test asserts which of the two it got. QtTest pairs a test with the _data function of the same
 * name and runs it once per row.
 */
#include "contactscsv.h"

#include <QTest>

using namespace merovox::accountservice;

class ContactsCsvTest : public QObject {
    Q_OBJECT

private slots:
    // The three expected lists run in parallel: index i in each describes entry i of the parsed
    // file.
    void readsRows_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("firstNames");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QList<int>>("shared");

        QTest::newRow("template") << contactsCsvTemplate() << QStringList{"Jane"}
                                  << QStringList{"+1 555 0100"} << QList<int>{0};
        // Columns are found by their header names, and an empty `shared` field, as in Bo's row,
        // reads as 0.
        QTest::newRow("columns in another order, LF, no final newline")
            << QByteArray("phone_number,shared,first_name\n201,1,Ann\n202,,Bo") << QStringList{"Ann", "Bo"}
            << QStringList{"201", "202"} << QList<int>{1, 0};
        // The last name stands for "K" with its quotes, and the company holds a line break.
        // Neither value is compared; they must merely not shift the phone and shared columns.
        QTest::newRow("quoted comma, doubled quote, line break inside quotes")
            << QByteArray("first_name,last_name,company_name,phone_number,shared\r\n"
                          "\"Lee, Jr.\",\"\"\"K\"\"\",\"A\nB\",555,0\r\n")
            << QStringList{"Lee, Jr."} << QStringList{"555"} << QList<int>{0};
        // The literal is split after the byte order mark because a hex escape takes in all hex
        // digits that follow, and the f of first_name is one. Without a `shared` column the value
        // is 0.
        QTest::newRow("byte order mark and blank lines, UTF-8 names")
            << QByteArray("\xEF\xBB\xBF"
                          "first_name,phone_number\n\nJürgen,+49 1\n\n")
            << QStringList{QString::fromUtf8("Jürgen")} << QStringList{"+49 1"} << QList<int>{0};
        // A header without rows is a valid file with no entries, unlike the wholly empty file
        // refused below.
        QTest::newRow("header only") << QByteArray("first_name,phone_number\n") << QStringList{}
                                     << QStringList{} << QList<int>{};
    }
    void readsRows() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, firstNames);
        QFETCH(QStringList, phones);
        QFETCH(QList<int>, shared);
        const auto parsed = parseContactsCsv(file);
        // QFAIL leaves the test here, so the std::get below cannot throw.
        if (const QString* error = std::get_if<QString>(&parsed))
            QFAIL(qPrintable(*error));
        const auto& entries = std::get<QList<ContactEntry>>(parsed);
        // The sizes are compared first because a mismatch ends the test before the loop could
        // index past the expected lists.
        QCOMPARE(entries.size(), firstNames.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].firstName, firstNames[i]);
            QCOMPARE(entries[i].phoneNumber, phones[i]);
            QCOMPARE(entries[i].shared, shared[i]);
        }
    }

    void refusesFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        // The explicit length, 8 bytes and 3 zeros, keeps the zeros in the data; without it the
        // array would end at the first one.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);
        QTest::newRow("not UTF-8") << QByteArray("first_name,phone_number\nJ\xfcrgen,1\n");
        QTest::newRow("no phone column") << QByteArray("first_name,last_name\nA,B\n");
        QTest::newRow("missing first name") << QByteArray("first_name,phone_number\n,123\n");
        // The row has three fields under a header of two.
        QTest::newRow("field count differs") << QByteArray("first_name,phone_number\nA,1,2\n");
        QTest::newRow("shared out of range") << QByteArray("first_name,phone_number,shared\nA,1,3\n");
        QTest::newRow("unclosed quote") << QByteArray("first_name,phone_number\n\"A,1\n");
    }
    void refusesFiles() {
        QFETCH(QByteArray, file);
        const auto parsed = parseContactsCsv(file);
        QVERIFY(std::holds_alternative<QString>(parsed));
        // A refusal must also carry a text, so an empty error string fails the test.
        QVERIFY(!std::get<QString>(parsed).isEmpty());
    }
};

QTEST_APPLESS_MAIN(ContactsCsvTest)
#include "tst_contactscsv.moc"
