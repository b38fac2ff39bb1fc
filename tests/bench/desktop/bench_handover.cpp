#include "median.h"
#include "programsession.h"
#include "x11windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace merovox::testing;
using namespace std::chrono_literals;

namespace {

// Hand-overs per run: one for the quick check of the normal test run, MEROVOX_BENCH_LAUNCHES for figures.
int launches() {
    return std::max(1, qEnvironmentVariableIntValue("MEROVOX_BENCH_LAUNCHES"));
}

// From starting a second program with a link to the running program's dial-link handler taking its number
// (its line on the error stream); also until the second program has ended. Reports the medians.
void laterStartToDialLinkHandler(benchmark::State& state) {
    X11Windows display;
    ProgramSession session;
    QProcess& first = session.start();
    if (!display.isConnected() || !first.waitForStarted() ||
        !display.waitForPaintedWindow(first.processId(), 60s)) {
        state.SkipWithError("the running program did not show its window");
        return;
    }
    first.readAllStandardError();

    QList<double> handlerMilliseconds;
    QList<double> endedMilliseconds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess& later = session.start({QStringLiteral("tel:+1 (555) 123-4567")});
        QByteArray errors;
        double handled = -1;
        while (clock.elapsed() < 30000) {
            first.waitForReadyRead(5);
            errors += first.readAllStandardError();
            if (errors.contains("Dial link from a later start: \"15551234567\"")) {
                handled = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
        const bool ended = later.waitForFinished(30000) && later.exitCode() == 0;
        if (handled < 0 || !ended) {
            state.SkipWithError("the link did not reach the running program");
            return;
        }
        state.SetIterationTime(handled / 1000);
        handlerMilliseconds.append(handled);
        endedMilliseconds.append(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["median_handler_ms"] = median(handlerMilliseconds);
    state.counters["median_later_start_ended_ms"] = median(endedMilliseconds);
}

} // namespace

BENCHMARK(laterStartToDialLinkHandler)
    ->UseManualTime()
    ->Iterations(launches())
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
