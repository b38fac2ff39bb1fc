// A keystroke in the contacts search over 10,000 and 100,000 contacts: from the search field's text to the
// model updated (the results found and the list reset for its view); a refresh of the address book while a
// search is active, on the UI thread (the new book applied and searched), and the making of a book, which
// happens in the background.
//
// Release build, medians of 5 repetitions, spread (standard deviation) under 2 %, the 15-core machine at a
// load of ~30; the scan that came before in brackets, measured in turns with it: a keystroke over 100,000
// contacts 0.20 ms (4.3 ms), a digit 0.61 ms (3.7 ms); a refresh while searching 0.04 ms on the UI thread
// (57 ms, when the whole list was prepared there); making the book of 100,000 contacts 0.64 s in the
// background.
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
BENCHMARK(keystroke)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(numberKeystroke)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A refresh of the address book while a search is active: two books take turns, as refreshes that bring
// changes would.
void refreshWhileSearching(benchmark::State& state) {
    ContactListModel model;
    QList<Contact> changed = addressBook(int(state.range(0)));
    changed.removeAt(changed.size() / 2);
    const SharedContactBook books[] = {std::make_shared<const ContactBook>(addressBook(int(state.range(0)))),
                                       std::make_shared<const ContactBook>(changed)};
    model.search(QStringLiteral("smi"));
    qsizetype step = 0;
    for (auto _ : state)
        model.setBook(books[step++ % 2]);
}
BENCHMARK(refreshWhileSearching)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Making the book of a fetched list, its search index included (in the background).
void makeBook(benchmark::State& state) {
    const QList<Contact> contacts = addressBook(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ContactBook(contacts).size());
}
BENCHMARK(makeBook)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
