/*
 * Checks how parseCaptureConstraints() turns a getUserMedia-like map into a request for a
 * microphone. Each row gives a map and says whether audio is asked for, which device is named and
 * whether that device is mandatory; a result without a value means that no audio is wanted.
 */
#include <QtTest/QTest>
#include <media/captureconstraints.h>

using namespace merovox::media;

class CaptureConstraintsTest : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
};

void CaptureConstraintsTest::parses_data() {
    QTest::addColumn<QVariantMap>("constraints");
    QTest::addColumn<bool>("asksForAudio");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<bool>("exact");

    // Nests the options under "audio", where a map stands for a request just as `true` does.
    const auto audio = [](const QVariantMap& options) { return QVariantMap{{"audio", options}}; };
    QTest::newRow("audio true") << QVariantMap{{"audio", true}, {"video", false}} << true << QString()
                                << false;
    QTest::newRow("audio false") << QVariantMap{{"audio", false}} << false << QString() << false;
    QTest::newRow("no audio key") << QVariantMap{{"video", true}} << false << QString() << false;
    // The sourceId sits in the second entry, so the search has to go on past entries that lack it.
    QTest::newRow("optional sourceId")
        << audio({{"optional", QVariantList{QVariantMap{{"echoCancellation", true}},
                                            QVariantMap{{"sourceId", "mic-2"}}}}})
        << true << "mic-2" << false;
    QTest::newRow("optional without sourceId")
        << audio({{"optional", QVariantList{}}}) << true << QString() << false;
    // Of the ways to name a device, this is the one that sets the exact flag; "ideal", a plain
    // string and sourceId are mere preferences.
    QTest::newRow("exact deviceId") << audio({{"deviceId", QVariantMap{{"exact", "mic-3"}}}}) << true
                                    << "mic-3" << true;
    QTest::newRow("ideal deviceId") << audio({{"deviceId", QVariantMap{{"ideal", "mic-4"}}}}) << true
                                    << "mic-4" << false;
    QTest::newRow("plain deviceId") << audio({{"deviceId", "mic-5"}}) << true << "mic-5" << false;
    QTest::newRow("empty options") << audio({}) << true << QString() << false;
}

void CaptureConstraintsTest::parses() {
    QFETCH(QVariantMap, constraints);
    QFETCH(bool, asksForAudio);
    QFETCH(QString, deviceId);
    QFETCH(bool, exact);

    const auto request = parseCaptureConstraints(constraints);
    QCOMPARE(request.has_value(), asksForAudio);
    // Rows without audio have no request to look into, so their last two columns go unchecked.
    if (request) {
        QCOMPARE(request->deviceId, deviceId);
        QCOMPARE(request->exact, exact);
    }
}

QTEST_GUILESS_MAIN(CaptureConstraintsTest)
#include "tst_captureconstraints.moc"
