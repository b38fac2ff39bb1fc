// A keystroke in the contacts search over 10,000 contacts: from the search field's text to the model
// updated (the results found and the list reset for its view).
#include "contacts/contactlistmodel.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace merovox;

namespace {

QList<Contact> addressBook(int size) {
    static const QStringList first = {"Ann",   "Bob", "Carla", "Dmitri", "Eve",
                                      "Farah", "Gus", "Hana",  "Ivo",    "Jun"};
    static const QStringList last = {"Smith",  "Jones", "Garcia", "Nakamura",
                                     "Okafor", "Silva", "Novak",  "Kim"};
    static const QStringList companies = {"Acme", "Blacksmith Forge", "Northwind", "Globex", "Initech"};
    QRandomGenerator random(11);
    QList<Contact> contacts;
    for (int i = 0; i < size; ++i) {
        contacts.append({i, first[random.bounded(first.size())] + QString::number(i % 97),
                         last[random.bounded(last.size())], companies[random.bounded(companies.size())],
                         qint64(i % 4 == 0 ? 3 : i % 2),
                         QStringLiteral("+1555%1").arg(i, 6, 10, QLatin1Char('0')), QString::number(i % 50)});
    }
    return contacts;
}

// Typing "smit" and deleting it again, a keystroke at a time.
void keystroke(benchmark::State& state) {
    ContactListModel model([] { return std::optional<qint64>(1); });
    model.setContacts(addressBook(int(state.range(0))));
    const QStringList texts = {"s", "sm", "smi", "smit", "smi", "sm", "s", ""};
    qsizetype step = 0;
    for (auto _ : state) {
        model.search(texts[step++ % texts.size()]);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(keystroke)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A digit typed into a number search.
void numberKeystroke(benchmark::State& state) {
    ContactListModel model;
    model.setContacts(addressBook(int(state.range(0))));
    const QStringList texts = {"5", "55", "555", "5550", "555", "55"};
    qsizetype step = 0;
    for (auto _ : state) {
        model.search(texts[step++ % texts.size()]);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(numberKeystroke)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A refresh of the address book while a search is active.
void refreshWhileSearching(benchmark::State& state) {
    ContactListModel model;
    const QList<Contact> contacts = addressBook(int(state.range(0)));
    model.search(QStringLiteral("smi"));
    for (auto _ : state)
        model.setContacts(contacts);
}
BENCHMARK(refreshWhileSearching)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
