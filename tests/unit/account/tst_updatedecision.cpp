#include "account/updatedecision.h"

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
        QTest::newRow("minor above, two components") << "1.3" << 1;
        QTest::newRow("major above") << "2.0.0" << 1;
        QTest::newRow("patch below") << "1.2.6" << 0;
        QTest::newRow("missing component counts as 0") << "1.2" << 0;
        QTest::newRow("trailing zero component") << "1.2.7.0" << 0;
        QTest::newRow("fourth component above") << "1.2.7.1" << 1;
        QTest::newRow("two-digit minor") << "1.10" << 1;
        QTest::newRow("leading zeros") << "01.02.008" << 1;
        QTest::newRow("single number") << "1" << 0;
        QTest::newRow("very long number") << "1.99999999999999999999999" << 1;
        QTest::newRow("suffix") << "1.2.7-beta" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("empty component") << "1..3" << -1;
        QTest::newRow("trailing dot") << "1.3." << -1;
        QTest::newRow("sign") << "+1.3" << -1;
        QTest::newRow("space") << " 1.3" << -1;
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
};

QTEST_APPLESS_MAIN(UpdateDecisionTest)
#include "tst_updatedecision.moc"
