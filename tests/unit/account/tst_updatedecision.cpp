/*
 * Checks two decisions about an update: whether a minimum version lies above the running one,
 * fixed here at 1.2.7, and whether a JSON value forces the update. Both functions answer with an
 * optional bool that is empty when the input is refused, and the tables write this as 1, 0 and -1.
 * Each test first compares whether there is an answer at all and reads its value only then, so a
 * refusal cannot pass for a "no".
 */
#include "account/updatedecision.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace merovox;

class UpdateDecisionTest : public QObject {
    Q_OBJECT

private slots:
    void decides_data() {
        QTest::addColumn<QString>("minVersion");
        QTest::addColumn<int>("due"); // 1 due, 0 not due, -1 refused

        QTest::newRow("same version") << "1.2.7" << 0;
        QTest::newRow("patch above") << "1.2.8" << 1;
        // The minor number decides, 3 against 2, before the missing patch number matters.
        QTest::newRow("minor above, two components") << "1.3" << 1;
        QTest::newRow("major above") << "2.0.0" << 1;
        QTest::newRow("patch below") << "1.2.6" << 0;
        QTest::newRow("missing component counts as 0") << "1.2" << 0;
        QTest::newRow("trailing zero component") << "1.2.7.0" << 0;
        QTest::newRow("fourth component above") << "1.2.7.1" << 1;
        // Components compare as numbers, 10 above 2; compared as text, "1.10" would sort below
        // "1.2.7".
        QTest::newRow("two-digit minor") << "1.10" << 1;
        QTest::newRow("leading zeros") << "01.02.008" << 1;
        QTest::newRow("single number") << "1" << 0;
        // The second component does not fit in 64 bits, yet it has to count as above 2 and not
        // overflow or be refused.
        QTest::newRow("very long number") << "1.99999999999999999999999" << 1;
        QTest::newRow("suffix") << "1.2.7-beta" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("empty component") << "1..3" << -1;
        QTest::newRow("trailing dot") << "1.3." << -1;
        QTest::newRow("sign") << "+1.3" << -1;
        QTest::newRow("space") << " 1.3" << -1;
        // U+0663 is a decimal digit to Unicode, so a check with QChar::isDigit would let it
        // through.
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("1.\u0663") << -1;
    }
    void decides() {
        QFETCH(QString, minVersion);
        QFETCH(int, due);
        const std::optional<bool> decision = isUpdateDue(minVersion, QStringLiteral("1.2.7"));
        QCOMPARE(decision.has_value(), due >= 0);
        if (decision)
            QCOMPARE(int(*decision), due);
    }
    // force_update as the account service sends it, in the JSON text of its answer.
    void forced_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("forced"); // 1 forced, 0 not forced, -1 refused
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("1") << QByteArray("1") << 1;
        // Cut down to 32 bits this would be 0 and read as not forced.
        QTest::newRow("2^32, 0 in 32 bits") << QByteArray("4294967296") << 1;
        QTest::newRow("2^32 + 1") << QByteArray("4294967297") << 1;
        QTest::newRow("2^31, negative in 32 bits") << QByteArray("2147483648") << 1;
        QTest::newRow("beyond 64 bits") << QByteArray("1e300") << 1;
        QTest::newRow("negative") << QByteArray("-1") << 1;
        QTest::newRow("minus zero") << QByteArray("-0") << 0;
        QTest::newRow("written with an exponent") << QByteArray("1.0e1") << 1;
        QTest::newRow("fraction") << QByteArray("0.5") << -1;
        QTest::newRow("text") << QByteArray("\"1\"") << -1;
        QTest::newRow("true") << QByteArray("true") << -1;
        QTest::newRow("null") << QByteArray("null") << -1;
    }
    void forced() {
        QFETCH(QByteArray, json);
        QFETCH(int, forced);
        // The row's text goes into the JSON unquoted, so Qt's parser decides its type: 1 becomes a
        // number and "1" in quotes a string.
        const QJsonDocument answer = QJsonDocument::fromJson("{\"force_update\": " + json + "}");
        // A row that is not valid JSON fails here; otherwise its missing value could look like a
        // refusal.
        QVERIFY(answer.isObject());
        const std::optional<bool> decision = isUpdateForced(answer.object().value("force_update"));
        QCOMPARE(decision.has_value(), forced >= 0);
        if (decision)
            QCOMPARE(int(*decision), forced);
    }
};

QTEST_APPLESS_MAIN(UpdateDecisionTest)
#include "tst_updatedecision.moc"
