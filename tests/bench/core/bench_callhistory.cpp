/*
 * Times the unfiltered and the filtered call listing of one LocalStore against the same large
 * history. The first benchmark to run builds that history before its timed loop, and later runs
 * reuse it, so filling the store never counts towards a figure. A fixed random seed and a clock
 * frozen at construction keep the set of entries steady while the process runs.
 */
#include "core/localstore.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace merovox;
using namespace std::chrono;

namespace {

constexpr int kAccounts = 5;
constexpr int kSpreadDays = 120;

// 100,000 entries (MEROVOX_BENCH_RECORDS to change it) of five accounts spread over 120 days, written once.
class History {
public:
    History()
        : m_now(currentInstant())
        , m_store([] { return std::optional<qint64>(1); }, [this] { return m_now; }) {
        // An unset, non-numeric, zero or negative value falls back to 100,000.
        const int records = qEnvironmentVariableIntValue("MEROVOX_BENCH_RECORDS") > 0
                                ? qEnvironmentVariableIntValue("MEROVOX_BENCH_RECORDS")
                                : 100000;
        m_store.open(m_dir.path());
        // One transaction for the whole set-up: the store itself commits every entry on its own.
        QSqlDatabase database = QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst());
        database.transaction();
        QRandomGenerator random(7);
        const qint64 spread = duration_cast<microseconds>(days(kSpreadDays)).count();
        for (int i = 0; i < records; ++i) {
            const Instant time = m_now - microseconds(random.bounded(spread));
            // 5 and 6 share no factor, so each account gets all six types: account 1 takes i = 0,
            // 5, 10 with types 1, 6, 5.
            m_store.addCall({QString::number(1 + i % kAccounts), QStringLiteral("Caller %1").arg(i % 300),
                             QString::number(200 + i % 300), qint64(1 + i % 6), time});
        }
        database.commit();
        m_store.getAllCallHistory(); // the first listing purges the expired entries of account 1
    }

    LocalStore& store() { return m_store; }

private:
    // Declared before the store so that the folder outlives it; m_now likewise precedes the store
    // whose clock reads it.
    QTemporaryDir m_dir;
    Instant m_now;
    LocalStore m_store;
};

History& history() {
    static History instance;
    return instance;
}

void listAllCalls(benchmark::State& state) {
    LocalStore& store = history().store();
    qsizetype listed = 0;
    for (auto _ : state) {
        const CallHistoryGroups groups = store.getAllCallHistory();
        // Starts over in each iteration, so the counter reports one listing's entries, not their
        // sum.
        listed = 0;
        for (const auto& day : groups)
            listed += day.calls.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["entries"] = static_cast<double>(listed);
}

void listMissedCalls(benchmark::State& state) {
    LocalStore& store = history().store();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.getAllCallHistory(MyCall::kCancelled));
}

} // namespace

BENCHMARK(listAllCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(listMissedCalls)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
