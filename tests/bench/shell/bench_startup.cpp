// From starting the program to its first painted window, side by side with a bare Qt Quick window on the
// same renderer; the figures and what the program does before its first frame are in docs/performance.md.
//
//   MEROVOX_BENCH_LAUNCHES=10 scripts/test-env build/release/tests/bench/shell/bench_startup
#include "median.h"
#include "x11windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <optional>

using namespace merovox::testing;
using namespace std::chrono_literals;

namespace {

// Resident memory of `pid` in megabytes, from /proc.
double residentMegabytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   51200 kB" leaves "51200" after the cuts, which gives 50.0.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return 0;
}

// Launches per run: one for the quick check of the normal test run, MEROVOX_BENCH_LAUNCHES for figures.
int launches() {
    // An unset or non-numeric variable reads as 0, which becomes one launch.
    return std::max(1, qEnvironmentVariableIntValue("MEROVOX_BENCH_LAUNCHES"));
}

// The program measured: this build's, or MEROVOX_BENCH_PROGRAM (another build's, for a comparison).
QString program() {
    const QString other = qEnvironmentVariable("MEROVOX_BENCH_PROGRAM");
    return other.isEmpty() ? QStringLiteral(MEROVOX_PROGRAM) : other;
}

// One start of `path` on a fresh profile: the time to its first painted window, and its resident memory
// `settleSeconds` later.
struct Launch {
    double startMilliseconds;
    double residentMegabytes;
};

std::optional<Launch> launch(X11Windows& display, const QString& path, int settleSeconds) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(path);

    QElapsedTimer clock;
    clock.start();
    process.start();
    const auto window = display.waitForPaintedWindow(process.processId(), 60s);
    const double milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::optional<Launch> result;
    if (window) {
        QThread::sleep(settleSeconds);
        result = Launch{milliseconds, residentMegabytes(process.processId())};
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

// From starting the program on a fresh profile to its first painted window, and the resident memory three
// seconds later; each start is followed by one of a bare Qt Quick window on the same renderer, so that the
// ratio of the two holds however the machine's load drifts. Reports the medians over all launches.
void startToFirstWindow(benchmark::State& state) {
    QList<double> startMilliseconds;
    QList<double> bareMilliseconds;
    QList<double> ratios;
    QList<double> residentMegabytesLater;
    X11Windows display;
    if (!display.isConnected()) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        const std::optional<Launch> ours = launch(display, program(), 3);
        const std::optional<Launch> bare = launch(display, QStringLiteral(MEROVOX_BARE_WINDOW), 0);
        if (!ours || !bare) {
            state.SkipWithError("the window did not appear");
            return;
        }
        state.SetIterationTime(ours->startMilliseconds / 1000);
        startMilliseconds.append(ours->startMilliseconds);
        bareMilliseconds.append(bare->startMilliseconds);
        ratios.append(ours->startMilliseconds / bare->startMilliseconds);
        residentMegabytesLater.append(ours->residentMegabytes);
    }
    state.counters["median_start_ms"] = median(startMilliseconds);
    state.counters["median_bare_window_ms"] = median(bareMilliseconds);
    state.counters["median_ratio_to_bare"] = median(ratios);
    state.counters["median_rss_mb"] = median(residentMegabytesLater);
}

} // namespace

// The count is fixed here, while static objects are set up before main(), so the library does not
// choose one itself.
BENCHMARK(startToFirstWindow)->UseManualTime()->Iterations(launches())->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
