/*
 * Feeds single lines of OpenSSL error text to dtls::parseOpenSslError and checks the reason, alert
 * number and alert name that come back. A second table passes the parser's result straight on to
 * dtls::failureReason and checks the whole sentence, so those rows depend on the parsing as well
 * as on the wording. QtTest runs a test function once for each row its _data partner adds, and
 * QFETCH finds a value by its column name, so the names on both sides have to match.
 */
#include <QtTest/QTest>
#include <media/dtlsfailure.h>

using namespace merovox::media;

class DtlsFailureTest : public QObject {
    Q_OBJECT

private slots:
    void openSslLinesAreRead_data();
    void openSslLinesAreRead();
    void reasonSaysWhatFailed_data();
    void reasonSaysWhatFailed();
};

void DtlsFailureTest::openSslLinesAreRead_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason"); // empty: not an OpenSSL error line
    QTest::addColumn<int>("alert");      // -1: none received
    QTest::addColumn<QString>("peerAlert");
    // The function field is empty here, hence the double colon; the reason is still the field
    // after it. The line also ends in a newline, which must not spoil the number 40.
    QTest::newRow("OpenSSL 3, the peer's alert")
        << "140245027403328:error:0A000410:SSL routines::sslv3 alert handshake failure:"
           "../ssl/record/rec_layer_d1.c:612:SSL alert number 40\n"
        << "sslv3 alert handshake failure" << 40 << "handshake failure";
    // Here the function field is filled, and the reason stays in the same place behind it. The
    // alert's name is expected without the "tlsv1 alert" in front.
    QTest::newRow("OpenSSL 1.1, the peer's alert")
        << "139988:error:14102418:SSL routines:dtls1_read_bytes:tlsv1 alert unknown ca:"
           "ssl/record/rec_layer_d1.c:611:SSL alert number 48"
        << "tlsv1 alert unknown ca" << 48 << "unknown ca";
    QTest::newRow("refused here, no alert")
        << "1402:error:0A0000F4:SSL routines::unexpected message:../ssl/statem/statem_clnt.c:398:"
        << "unexpected message" << -1 << QString();
    QTest::newRow("not OpenSSL's") << "Had a fatal error before" << QString() << -1 << QString();
    // The text has the error marker and the code but ends after the library, so there is nothing
    // to report as a reason.
    QTest::newRow("no reason field") << "error:0A0000F4:SSL routines" << QString() << -1 << QString();
}

void DtlsFailureTest::openSslLinesAreRead() {
    QFETCH(QString, line);
    QFETCH(QString, reason);
    QFETCH(int, alert);
    QFETCH(QString, peerAlert);
    const auto error = dtls::parseOpenSslError(line);
    // No result and a result with an empty reason compare equal here, so a row with an empty
    // reason accepts both.
    QCOMPARE(error ? error->reason : QString(), reason);
    QCOMPARE(error && error->alertNumber ? *error->alertNumber : -1, alert);
    QCOMPARE(error ? error->peerAlert() : QString(), peerAlert);
}

void DtlsFailureTest::reasonSaysWhatFailed_data() {
    QTest::addColumn<bool>("handshakeDone");
    QTest::addColumn<QString>("setupRole");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");
    const QString alert = QStringLiteral("error:0A000410:SSL routines::sslv3 alert handshake failure:"
                                         "../ssl/record/rec_layer_d1.c:612:SSL alert number 40");
    QTest::newRow("client, the peer's alert") << false << "active" << alert
                                              << "the DTLS handshake failed (we were the client; the peer "
                                                 "sent the alert \"handshake failure\" (40))";
    QTest::newRow("server, refused here")
        << false << "passive"
        << "error:0A0000F4:SSL routines::unexpected message:x.c:1:"
        << "the DTLS handshake failed (we were the server; OpenSSL: unexpected message)";
    // An empty line parses to nothing, so the brackets hold the role alone. In the next row the
    // role is empty too, and the brackets go with it.
    QTest::newRow("nothing caught") << false << "active" << QString()
                                    << "the DTLS handshake failed (we were the client)";
    QTest::newRow("role not settled") << false << QString() << QString() << "the DTLS handshake failed";
    QTest::newRow("after the handshake") << true << "passive" << alert
                                         << "the DTLS connection failed (we were the server; the peer sent "
                                            "the alert \"handshake failure\" (40))";
}

void DtlsFailureTest::reasonSaysWhatFailed() {
    QFETCH(bool, handshakeDone);
    QFETCH(QString, setupRole);
    QFETCH(QString, line);
    QFETCH(QString, reason);
    QCOMPARE(dtls::failureReason(handshakeDone, setupRole, dtls::parseOpenSslError(line)), reason);
}

QTEST_GUILESS_MAIN(DtlsFailureTest)
#include "tst_dtlsfailure.moc"
