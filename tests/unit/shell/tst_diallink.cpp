/*
 * Checks how a dial link or a typed number is cut down to the digits to dial. The expected results
 * fit three steps in order: spaces go first, then each "%20" as a whole, then everything that is
 * not an ASCII digit. The order matters because the digits of an escape would otherwise end up in
 * the number. The table holds one input and its result per row, and a separate test covers very
 * long input. No state is shared between the rows.
 */
#include "shell/diallinkdigits.h"

#include <QTest>

using namespace merovox;

class DialLinkTest : public QObject {
    Q_OBJECT

private slots:
    void keepsTheLinksDigitsOnly_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("digits");

        QTest::newRow("tel with plus, spaces, brackets, dashes") << "tel:+1 (555) 010-9999"
                                                                 << "15550109999";
        QTest::newRow("sip with a host name") << "sip:201@pbx.example.com"
                                              << "201";
        // The host is not cut off, so the digits of the address follow the user part: 201, then
        // 10, 0, 0 and 5.
        QTest::newRow("sip with a host address") << "sip:201@10.0.0.5"
                                                 << "20110005";
        // Only the encoded space is removed as a unit. From "%2B" the percent sign and the letter
        // go, and the 2 stays in front of 4930123.
        QTest::newRow("encoded plus keeps its digits") << "callto:%2B4930123"
                                                       << "24930123";
        QTest::newRow("encoded space goes whole") << "tel:555%20123"
                                                  << "555123";
        // Taking out the spaces first turns this into "tel:555%20123", and the "%20" formed that
        // way is then removed too.
        QTest::newRow("encoded space written with spaces") << "tel:555% 2 0123"
                                                           << "555123";
        // The tab still stands between the percent sign and the 20 when escapes are removed, so no
        // "%20" is found. The tab goes later with the other non-digits, and the 20 stays.
        QTest::newRow("a tab is not a space") << "tel:555%\t20123"
                                              << "55520123";
        // Removing the inner "%20" leaves a new "%20" behind. A second pass would remove that as
        // well and give an empty result; a single pass leaves the digits 20.
        QTest::newRow("removal does not rescan") << "%%2020"
                                                 << "20";
        QTest::newRow("other escapes keep digits") << "tel:555%2D0123"
                                                   << "55520123";
        QTest::newRow("callto with slashes") << "callto://+4930123"
                                             << "4930123";
        QTest::newRow("plain number") << "0301234567"
                                      << "0301234567";
        QTest::newRow("surrounding white space") << "\n\t tel:201 \r\n"
                                                 << "201";

        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only a scheme") << "tel:"
                                       << "";
        QTest::newRow("scheme name alone") << "callto"
                                           << "";
        QTest::newRow("letters only") << "sip:alice@example.com"
                                      << "";
        QTest::newRow("scheme in capitals") << "SIP:201@Example.COM"
                                            << "201";
        QTest::newRow("mixed-case scheme") << "Tel:+49 30 123"
                                           << "4930123";
        QTest::newRow("plus signs") << "++49++30+"
                                    << "4930";
        QTest::newRow("brackets of every kind") << "[+1] (555) {123} <4>"
                                                << "15551234";
        // The star and hash keys are dropped like other symbols, so a keypad code does not
        // survive.
        QTest::newRow("keypad symbols") << "tel:*31#201"
                                        << "31201";

        // These characters are digits in Unicode, and QChar::isDigit would accept them. The
        // expected empty result means that only 0 to 9 count.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("tel:٥٥٥١٢٣") << "";
        QTest::newRow("full-width digits") << QString::fromUtf8("tel:１２３") << "";
        QTest::newRow("Devanagari among ASCII") << QString::fromUtf8("5५5") << "55";
        QTest::newRow("letters with accents") << QString::fromUtf8("sip:zoë2@ex.com") << "2";
        QTest::newRow("emoji around digits") << QString::fromUtf8("📞 201 ☎") << "201";
    }

    void keepsTheLinksDigitsOnly() {
        QFETCH(QString, link);
        QFETCH(QString, digits);
        QCOMPARE(normalizeDialLink(link), digits);
    }

    // The inputs hold a million digits, 200,000 encoded spaces and a million letters. They check
    // that the result stays exact at that size, including the single 7 after 600,000 characters
    // that all have to go.
    void veryLongLinks() {
        const QString digits = QStringLiteral("1234567890").repeated(100'000);
        QCOMPARE(normalizeDialLink(QStringLiteral("tel:+") + digits), digits);
        QCOMPARE(normalizeDialLink(QStringLiteral("%20").repeated(200'000) + QStringLiteral("7")),
                 QStringLiteral("7"));
        QCOMPARE(normalizeDialLink(QStringLiteral("sip:") + QStringLiteral("a").repeated(1'000'000)),
                 QString());
    }
};

// No application object is created: the function under test is called directly and the tests wait
// for no events.
QTEST_APPLESS_MAIN(DialLinkTest)
#include "tst_diallink.moc"
