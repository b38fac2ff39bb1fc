/*
 * Launches the built program over and over under the benchmark library's manual timing and watches
 * the X server for its first painted window. That time is handed to the library; the memory is
 * read from /proc while the program still runs, so before it gets its SIGTERM. Each launch has a
 * new temporary directory for its settings, data and cache, and both medians are added once the
 * last launch is over.
 */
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

// From starting the program on a fresh profile to its first painted window; then the resident memory
// three seconds later. Reports the medians over all launches.
void startToFirstWindow(benchmark::State& state) {
    QList<double> startMilliseconds;
    QList<double> residentMegabytesLater;
    X11Windows display;
    if (!display.isConnected()) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        // Declared before the process, so it is destroyed, and its folder removed, after it.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProgram(QStringLiteral(MEROVOX_PROGRAM));

        QElapsedTimer clock;
        clock.start();
        program.start();
        const auto window = display.waitForPaintedWindow(program.processId(), 60s);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        // Returning here skips the medians, so they are not worked out from an incomplete set.
        if (!window) {
            program.kill();
            program.waitForFinished();
            state.SkipWithError("the window did not appear");
            return;
        }
        // Only this value counts as the iteration's time, so the sleep and the shutdown below stay
        // out of it.
        state.SetIterationTime(seconds);
        startMilliseconds.append(seconds * 1000);

        QThread::sleep(3);
        residentMegabytesLater.append(residentMegabytes(program.processId()));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        program.waitForFinished(15000);
    }
    state.counters["median_start_ms"] = median(startMilliseconds);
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
