// Parsing the two messages the agent sees most: a digest challenge and an INVITE with an SDP offer.
#include <QByteArray>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sipua/internal/parser.h>

namespace {

QByteArray corpusFile(const char* name) {
    QFile file(QStringLiteral(MEROVOX_SIP_CORPUS "/") + QLatin1String(name));
    // A sample that cannot be opened comes back as an empty array, not as an error of its own;
    // parse() puts it through the same check as any other text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void parse(benchmark::State& state, const char* name) {
    const QByteArray text = corpusFile(name);
    // Parsed once before the timed loop, so that a sample the parser rejects ends the benchmark
    // with an error and the loop never times the rejection.
    if (!merovox::sipua::parseMessage(text)) {
        state.SkipWithError("the sample does not parse");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(merovox::sipua::parseMessage(text));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_Parse401Challenge(benchmark::State& state) {
    parse(state, "challenge-401.sip");
}

void BM_ParseInviteWithSdp(benchmark::State& state) {
    parse(state, "invite-sdp.sip");
}

} // namespace

BENCHMARK(BM_Parse401Challenge);
BENCHMARK(BM_ParseInviteWithSdp);
BENCHMARK_MAIN();
