#include <QtTest/QTest>
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>
#include <media/callstatistics.h>

using merovox::telephony::CallStats;
using merovox::media::readCallStats;

namespace {

// One statistics object of a "get-stats" reply; `fields` as gst_structure_new_from_string() reads them.
GstStructure* statsObject(GstWebRTCStatsType type, const char* fields) {
    GstStructure* object = gst_structure_new_from_string(fields);
    // The type is stored as a registered enum value and not written into the text, so the text in
    // the tests holds figures alone.
    gst_structure_set(object, "type", GST_TYPE_WEBRTC_STATS_TYPE, type, nullptr);
    return object;
}

// Takes over `object`: setting a boxed structure stores a copy in the reply, so the original is
// freed here and the caller must not touch it again.
void addObject(GstStructure* reply, const char* id, GstStructure* object) {
    gst_structure_set(reply, id, GST_TYPE_STRUCTURE, object, nullptr);
    gst_structure_free(object);
}

} // namespace

class CallStatisticsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }
    void noReplyReadsAsNoFigures();
    void readsTheFiguresOfACall();
    void packetsLost_data();
    void packetsLost();
};

void CallStatisticsTest::noReplyReadsAsNoFigures() {
    const CallStats stats = readCallStats(nullptr);
    // An absent figure has to be an empty optional, which keeps it apart from a measured zero.
    QVERIFY(!stats.roundTripTimeMs && !stats.jitterMs && !stats.packetsLost && !stats.packetsReceived);
}

void CallStatisticsTest::readsTheFiguresOfACall() {
    GstStructure* reply = gst_structure_new_empty("application/x-webrtc-stats");
    // A field that holds no structure must be passed over without upsetting the objects after it.
    gst_structure_set(reply, "not-an-object", G_TYPE_INT, 7, nullptr);
    addObject(reply, "remote-inbound-rtp_1",
              statsObject(GST_WEBRTC_STATS_REMOTE_INBOUND_RTP, "s, round-trip-time=(double)0.045"));
    addObject(reply, "inbound-rtp_1",
              statsObject(GST_WEBRTC_STATS_INBOUND_RTP,
                          "s, jitter=(double)0.012, packets-received=(guint64)500, packets-lost=(gint64)3"));
    // Sent figures are not the call's received quality.
    addObject(reply, "outbound-rtp_1",
              statsObject(GST_WEBRTC_STATS_OUTBOUND_RTP, "s, jitter=(double)0.5, packets-lost=(gint64)99"));
    const CallStats stats = readCallStats(reply);
    gst_structure_free(reply);
    // Times arrive in seconds and are given in milliseconds: 0.045 becomes 45 and 0.012 becomes
    // 12. The fallbacks differ from the expected values, so a missing figure fails too.
    QCOMPARE(stats.roundTripTimeMs.value_or(-1), 45.0);
    QCOMPARE(stats.jitterMs.value_or(-1), 12.0);
    QCOMPARE(stats.packetsReceived.value_or(0), quint64(500));
    QCOMPARE(stats.packetsLost.value_or(-1), qint64(3));
}

// webrtcbin 1.22 leaves packets-lost out of inbound-rtp: the RTP source's count stands in, never below 0.
void CallStatisticsTest::packetsLost_data() {
    QTest::addColumn<QString>("inbound");
    QTest::addColumn<qint64>("lost"); // -1: absent
    QTest::newRow("inbound-rtp's own count") << "s, packets-lost=(gint64)4" << qint64(4);
    // A negative count is present but clamped, so it reads as 0 and not as absent.
    QTest::newRow("negative own count") << "s, packets-lost=(gint64)-2" << qint64(0);
    QTest::newRow("the RTP source's count")
        << "s, gst-rtpsource-stats=(structure)\"source, packets-lost=(int)6;\"" << qint64(6);
    QTest::newRow("duplicates make the source's count negative")
        << "s, gst-rtpsource-stats=(structure)\"source, packets-lost=(int)-3;\"" << qint64(0);
    QTest::newRow("no count anywhere") << "s, jitter=(double)0.001" << qint64(-1);
}

void CallStatisticsTest::packetsLost() {
    QFETCH(QString, inbound);
    QFETCH(qint64, lost);
    GstStructure* reply = gst_structure_new_empty("application/x-webrtc-stats");
    // The UTF-8 bytes are a temporary that lives to the end of this statement, by which time the
    // text has been parsed.
    addObject(reply, "inbound-rtp_1",
              statsObject(GST_WEBRTC_STATS_INBOUND_RTP, inbound.toUtf8().constData()));
    const CallStats stats = readCallStats(reply);
    gst_structure_free(reply);
    QCOMPARE(stats.packetsLost.value_or(-1), lost);
}

QTEST_GUILESS_MAIN(CallStatisticsTest)
#include "tst_callstatistics.moc"
