// A far end's display name as the program shows and stores it: what reorders or hides text goes, what is
// merely foreign stays.

#include "phone/callername.h"

#include <QTest>

using namespace merovox;

class CallerNameTest : public QObject {
    Q_OBJECT
private slots:
    void cleanDisplayName_data() {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Sam Rivera") << QStringLiteral("Sam Rivera");
        QTest::newRow("empty") << QString() << QString();
        // Controls turn into spaces. Of the escape sequence just the escape character goes; "[31m"
        // is printable text and stays.
        QTest::newRow("C0 controls and DEL") << QStringLiteral("Bell\u0007Escape\u001b[31mRed\u007fDel")
                                             << QStringLiteral("Bell Escape [31mRed Del");
        QTest::newRow("C1 control") << QStringLiteral("Next\u0085Line") << QStringLiteral("Next Line");
        // Runs of white space shrink to one space and the ends are trimmed, so CR and LF together
        // leave a single space.
        QTest::newRow("line breaks and tabs")
            << QStringLiteral("  Two\r\nLines\t ") << QStringLiteral("Two Lines");
        // Direction characters vanish without leaving a space; the one before "invoice" was sent.
        QTest::newRow("right-to-left override")
            << QStringLiteral("\u202Eexe.txt\u202C invoice") << QStringLiteral("exe.txt invoice");
        QTest::newRow("marks, embeddings and isolates")
            << QStringLiteral("\u200FA\u200E\u202AB\u202B\u202DC\u2066D\u2067E\u2068F\u2069\u061C")
            << QStringLiteral("ABCDEF");
        // Nothing visible is left, so the result is empty and not a lone space.
        QTest::newRow("only controls") << QStringLiteral("\u202E\u0001\u200F") << QString();
        QTest::newRow("Hebrew stays") << QStringLiteral("שלום עולם") << QStringLiteral("שלום עולם");
        QTest::newRow("Arabic stays") << QStringLiteral("مرحبا") << QStringLiteral("مرحبا");
        // U+200D is invisible too, but without it the one picture would fall apart into two.
        QTest::newRow("emoji sequence keeps its joiner") << QStringLiteral("Team \U0001F469\u200D\U0001F4BB")
                                                         << QStringLiteral("Team \U0001F469\u200D\U0001F4BB");
        QTest::newRow("check-sync is only a name")
            << QStringLiteral("check-sync") << QStringLiteral("check-sync");
    }
    void cleanDisplayName() {
        QFETCH(QString, sent);
        QFETCH(QString, shown);
        // Qualified because the slot's own name hides the function under test.
        QCOMPARE(merovox::cleanDisplayName(sent), shown);
    }
};

QTEST_GUILESS_MAIN(CallerNameTest)
#include "tst_callername.moc"
