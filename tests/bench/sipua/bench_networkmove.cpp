// How long a call's audio is gone when the program's host moves from one link to the other (the address on
// the link in use removed, the route moved to the other one): from the move to the echo bot's echo heard
// again. Goal: at most 2 s (median). Runs through tests/support/stack/two-paths as root:
//   scripts/build release
//   scripts/test-env unshare --net --mount -- tests/support/stack/two-paths
//       build/release/tests/bench/sipua/bench_network_move 10      (one command line)
//
// The figure runs from the move until the echo is heard again over the new path (the call restored, its old
// transport closed): 0 to 500 ms of it is the wait for the address check, which looks every 500 ms.
// Debug build (ASan), 15-core machine shared with other builds, 10 moves (2027-01-03):
//   median 803 ms, min 313, max 855
#include <median.h>
#include <twopaths.h>

#include <QCoreApplication>
#include <algorithm>

using merovox::testing::TwoPathCall;
using merovox::testing::median;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int moves = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    if (moves <= 0) {
        qCritical("usage: bench_network_move [moves], moves a whole number above 0");
        return 2;
    }
    TwoPathCall setup;
    QString error;
    if (!setup.start(&error) || !setup.call()) {
        qCritical().noquote() << "no call:" << error;
        return 1;
    }
    QList<double> gaps;
    for (int move = 0; move < moves; ++move) {
        // Back and forth: path 2, path 1, path 2, ...
        const std::optional<qint64> gap = setup.moveTo(move % 2 == 0 ? 2 : 1, &error);
        if (!gap) {
            qCritical().noquote() << error;
            return 1;
        }
        gaps.append(double(*gap));
        std::printf("move %d: echo again after %lld ms\n", move + 1, static_cast<long long>(*gap));
        std::fflush(stdout);
    }
    std::printf("gap from the move to the echo heard again: median %.0f ms, min %.0f, max %.0f (%d moves; goal "
                "<= 2000 ms)\n",
                median(gaps), *std::min_element(gaps.cbegin(), gaps.cend()),
                *std::max_element(gaps.cbegin(), gaps.cend()), moves);
    return 0;
}
