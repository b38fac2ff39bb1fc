/*
 * Checks the launch message format, in which a list of arguments travels as one JSON array.
 * Accepted messages must decode to the exact list of texts, and anything else, including messages
 * over the size limit, must decode to nullopt. A last test sends lists through encode() and
 * decode() and expects them back unchanged.
 */
#include "shell/launchmessage.h"

#include <QTest>

using namespace merovox;

class LaunchMessageTest : public QObject {
    Q_OBJECT

private slots:
    void readsAJsonArrayOfTexts_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("one link") << QByteArray("[\"tel:+1 (555) 123-4567\"]")
                                  << QStringList{"tel:+1 (555) 123-4567"};
        QTest::newRow("no arguments") << QByteArray("[]") << QStringList{};
        // An empty text is still an argument, so three entries come out.
        QTest::newRow("several") << QByteArray("[\"sip:901\", \"--flag\", \"\"]")
                                 << QStringList{"sip:901", "--flag", ""};
        QTest::newRow("white space around") << QByteArray(" \n[\"sip:901\"]\n ") << QStringList{"sip:901"};
        // The doubled backslashes put JSON escapes into the message, while the telephone sign is
        // raw UTF-8. Both forms must decode.
        QTest::newRow("UTF-8 and escapes")
            << QByteArray("[\"zo\\u00eb\", \"caf\\u00e9 ☎\", \"a\\\"b\"]")
            << QStringList{QString::fromUtf8("zoë"), QString::fromUtf8("café ☎"), "a\"b"};
        // Entries that are not texts are kept as compact JSON. 15550109999 does not fit 32 bits
        // and must not turn into exponent notation.
        QTest::newRow("numbers, null, booleans, objects become their JSON text")
            << QByteArray("[15550109999, 1.5, null, true, {\"a\":1}, [2]]")
            << QStringList{"15550109999", "1.5", "null", "true", "{\"a\":1}", "[2]"};
    }

    void readsAJsonArrayOfTexts() {
        QFETCH(QByteArray, message);
        QFETCH(QStringList, arguments);
        // Wrapping the list keeps an empty array, which is a valid message, apart from nullopt.
        QCOMPARE(launchmessage::decode(message), std::optional(arguments));
    }

    void dropsWhatIsNotAJsonArray_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("plain text") << QByteArray("tel:555");
        QTest::newRow("a JSON text") << QByteArray("\"tel:555\"");
        QTest::newRow("a JSON object") << QByteArray("{\"0\":\"tel:555\"}");
        QTest::newRow("a number") << QByteArray("5");
        QTest::newRow("cut short") << QByteArray("[\"tel:555\"");
        QTest::newRow("two arrays") << QByteArray("[\"a\"][\"b\"]");
        QTest::newRow("trailing garbage") << QByteArray("[\"a\"] x");
        // The bytes 0xff and 0xfe cannot occur in UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("[\"\xff\xfe\"]");
        // The explicit length keeps the NUL as the sixth byte. Without it the text would end after
        // five bytes and be a valid array.
        QTest::newRow("NUL inside") << QByteArray("[\"a\"]\0", 6);
        // Well-formed JSON, but its brackets and quotes take it four bytes over the limit.
        QTest::newRow("too long") << "[\"" + QByteArray(launchmessage::kMaxSize, '1') + "\"]";
    }

    void dropsWhatIsNotAJsonArray() {
        QFETCH(QByteArray, message);
        QCOMPARE(launchmessage::decode(message), std::nullopt);
    }

    void encodingRoundTrips() {
        const QStringList arguments{"tel:+1 (555) 123-4567", "", QString::fromUtf8("ü\"\\\n"), "sip:901"};
        const QByteArray message = launchmessage::encode(arguments);
        QCOMPARE(message.front(), '[');
        QCOMPARE(launchmessage::decode(message), std::optional(arguments));
        // With two brackets and two quotes added, the compact message is exactly kMaxSize bytes
        // long, the largest that is still accepted.
        const QStringList longest{QString(launchmessage::kMaxSize - 4, QLatin1Char('1'))};
        QCOMPARE(launchmessage::decode(launchmessage::encode(longest)), std::optional(longest));
    }
};

QTEST_APPLESS_MAIN(LaunchMessageTest)
#include "tst_launchmessage.moc"
