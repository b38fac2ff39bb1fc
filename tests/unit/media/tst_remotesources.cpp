/*
 * Replays short packet timelines against RemoteSources and checks for each packet whether it may
 * play. A row gives the number of sources and the packets in time order; the test adds the sources
 * first, then asks plays() packet by packet. Each verdict depends on the packets before it, so
 * their order matters.
 */
#include <QtTest/QTest>
#include <media/remotesources.h>

using namespace merovox::media;

namespace {

// A packet of one source (its number in the order the sources appeared) at a time in ms, and whether it
// must play.
struct Packet {
    int source;
    int atMs;
    bool plays;
};
using Packets = QList<Packet>;

} // namespace

Q_DECLARE_METATYPE(Packets)

class RemoteSourcesTest : public QObject {
    Q_OBJECT

private slots:
    void choosesOneSource_data();
    void choosesOneSource();
};

void RemoteSourcesTest::choosesOneSource_data() {
    QTest::addColumn<int>("sources");
    QTest::addColumn<Packets>("packets");
    const int quietMs = int(RemoteSources::QuietBeforeTakeOverUs / 1000);

    QTest::newRow("one source") << 1 << Packets{{0, 0, true}, {0, 20, true}, {0, 1000, true}};
    QTest::newRow("the newest plays from its first packet")
        << 2 << Packets{{0, 0, true}, {0, 20, true}, {1, 40, true}, {1, 60, true}};
    QTest::newRow("the older one is dropped while the newer one plays")
        << 2 << Packets{{0, 0, true}, {1, 20, true}, {0, 30, false}, {1, 40, true}, {0, 50, false}};
    // Source 1 last plays at 20 ms. Source 0 is still dropped one millisecond before the quiet
    // time is over and plays exactly when it is; source 1 then takes over again at once.
    QTest::newRow("the older one plays again once the newer one went quiet")
        << 2
        << Packets{{0, 0, true},
                   {1, 20, true},
                   {0, 20 + quietMs - 1, false},
                   {0, 20 + quietMs, true},
                   {0, 40 + quietMs, true},
                   {1, 50 + quietMs, true}};
    // Rank follows the order of add(), not of the first packet: source 2 outranks source 1.
    QTest::newRow("an earlier source that starts late waits for the quiet")
        << 3 << Packets{{0, 0, true}, {2, 20, true}, {1, 40, false}, {2, 60, true}};
}

void RemoteSourcesTest::choosesOneSource() {
    QFETCH(int, sources);
    QFETCH(Packets, packets);
    RemoteSources choice;
    // The indexes returned here are the source numbers the packets use.
    for (int i = 0; i < sources; ++i)
        QCOMPARE(choice.add(), i);
    // A monotonic clock may start anywhere.
    const int64_t startUs = 5'000'000'000;
    for (const Packet& packet : packets) {
        QVERIFY2(choice.plays(packet.source, startUs + packet.atMs * 1000) == packet.plays,
                 qPrintable(QStringLiteral("source %1 at %2 ms").arg(packet.source).arg(packet.atMs)));
    }
}

QTEST_GUILESS_MAIN(RemoteSourcesTest)
#include "tst_remotesources.moc"
