// A company's address book arriving from the account service while the contacts page is on screen: from
// the refresh (HomeController::setContact, as the page asks for it) until the page lists the contacts, how
// long the UI thread was kept from its event loop at the worst (no frame can be drawn then), how long the
// refresh took, and the resident memory once the list is shown and at its peak.
//
//   bench_addressbook [--rounds N]     MEROVOX_BENCH_CONTACTS sets the number of contacts (200,000)
//
// The demo member's company holds that many contacts more than the demo's own; the time until listed
// includes the service's making of its answer.
//
// Release build, 200,000 contacts, in turns with the program before the list was read, cached and made
// ready in the background (in brackets). Two runs of 3 rounds at a load of 9 to 15 on the 15-core machine:
// longest stall of the UI thread median 21 and 26 ms, at most 39 ms (2,084 and 2,115 ms); resident memory
// with the list shown 177 and 149 MB (434 MB). A run of 5 rounds at a load of ~40: stall median 25 ms, at
// most 83 ms (2,498 ms); 206 MB with the list shown (436 MB), since the previous book is freed and the heap
// trimmed in the background and that had not finished 300 ms after the list was drawn. From the refresh to
// the list drawn took longer: 6.6 and 8.0 s (3.7 to 4.4 s), as the book is made only once the cache is
// written. The peak while the answer is read stays at 517 to 543 MB (553 to 558 MB): QJsonDocument holds
// the whole answer as a tree beside the list made from it. With the answer read while it arrives, and held
// back in the connection while the reader is behind (2 rounds): stall median 20 ms, 6.9 s to drawn, 132 MB
// listed, peak 194 MB; more runs in docs/performance.md.
#include "accountfixture.h"
#include "assets/fonts.h"
#include "median.h"
#include "shell/homecontroller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <malloc.h>

Q_IMPORT_QML_PLUGIN(Merovox_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_ContactsPlugin)

using namespace merovox;
using namespace merovox::accountservice;

namespace {

// Adds `count` contacts to the demo member's company in the service's database: extensions, shared contacts
// and the member's own private ones.
void seed(const QString& databaseFile, int count) {
    static const QStringList first = {"Ann", "Bob", "Carla", "Dmitri", "Eve",   "Farah", "Gus",  "Hana",
                                      "Ivo", "Jun", "Kofi",  "Lena",   "Mateo", "Nia",   "Omar", "Priya"};
    static const QStringList last = {"Smith",  "Jones",     "Garcia",   "Nakamura", "Okafor",
                                     "Silva",  "Novak",     "Kim",      "Müller",   "Rossi",
                                     "Dubois", "Andersson", "Kowalski", "Ng"};
    static const QStringList companies = {"Acme",    "Blacksmith Forge",   "Northwind Traders", "Globex",
                                          "Initech", "Umbrella Logistics", "Stark Industries"};
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    database.setDatabaseName(databaseFile);
    if (!database.open())
        qFatal("cannot open the service's database");
    QSqlQuery query(database);
    if (!query.exec("SELECT id, company_id FROM members WHERE email = 'sam@demo.merovox.test'") ||
        !query.next())
        qFatal("no demo member");
    const qint64 member = query.value(0).toLongLong();
    const qint64 company = query.value(1).toLongLong();
    QRandomGenerator random(11);
    database.transaction();
    query.prepare(
        "INSERT INTO contacts (company_id, owner_id, first_name, last_name, company_name, phone_number,"
        " shared) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < count; ++i) {
        query.addBindValue(company);
        query.addBindValue(member);
        query.addBindValue(first[random.bounded(first.size())] + QString::number(i % 997));
        query.addBindValue(last[random.bounded(last.size())]);
        query.addBindValue(i % 3 ? companies[random.bounded(companies.size())] : QStringLiteral(""));
        query.addBindValue(QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0')));
        query.addBindValue(i % 10 == 0 ? 3 : i % 2);
        if (!query.exec())
            qFatal("cannot add a contact: %s", qPrintable(query.lastError().text()));
    }
    database.commit();
    query.finish();
    database.close();
}

// Resident memory and its peak, in MB.
std::pair<double, double> residentMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    double resident = 0;
    double peak = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "VmRSS:")
            resident = fields[1].toDouble() / 1024;
        if (fields.size() >= 2 && fields[0] == "VmHWM:")
            peak = fields[1].toDouble() / 1024;
    }
    return {resident, peak};
}

// The longest time the event loop of this thread did not come round, in milliseconds, while it ran.
class StallWatch : public QObject {
public:
    StallWatch() {
        m_timer.setInterval(2);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = qMax(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.start();
        });
    }
    void start() {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

// Runs the event loop until `done` or for at most `limitMs`.
template <typename Done> void spinUntil(Done done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

int main(int argc, char* argv[]) {
    // As the program's phone layer does.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    assets::installFonts();
    const int rounds = argc > 2 && QByteArray(argv[1]) == "--rounds" ? atoi(argv[2]) : 5;
    const int count = qEnvironmentVariableIntValue("MEROVOX_BENCH_CONTACTS") > 0
                          ? qEnvironmentVariableIntValue("MEROVOX_BENCH_CONTACTS")
                          : 200000;

    // The service makes its database at its first start; the contacts go into it between two starts.
    QTemporaryDir folder;
    AccountServiceProcess::Options options;
    options.databaseFile = folder.filePath(QStringLiteral("accounts.sqlite"));
    {
        AccountServiceProcess first(options);
        QString error;
        if (!first.start(&error))
            qFatal("the account service did not start: %s", qPrintable(error));
    }
    seed(options.databaseFile, count);
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    AccountServiceProcess service(options);
    QString error;
    if (!service.start(&error))
        qFatal("the account service did not start: %s", qPrintable(error));
    // What seeding took is no part of the figures: the heap is handed back and the peak reset.
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");

    ClientSide client(configFor(service.origin()));
    if (!await(client.service().signIn("sam@demo.merovox.test", AccountServiceProcess::demoPassword(), true))
             .value.value_or(false))
        qFatal("cannot sign in");
    HomeController home(*client.store);
    home.setUserServiceFactory([&client] { return client.service(); });

    QQuickWindow window;
    window.resize(400, 662);
    window.show();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Merovox.Contacts\nContactsScreen { width: 400; height: 662 }", QUrl());
    auto* page = qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext()));
    if (!page)
        qFatal("the page did not load: %s", qPrintable(component.errorString()));
    page->setProperty("contacts", QVariant::fromValue(home.contacts()));
    page->setParentItem(window.contentItem());
    component.completeCreate();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    spinUntil([&] { return frames > 0; }, 10000);
    const double residentBefore = residentMemory().first;

    QList<double> stalls;
    QList<double> refreshes;
    QList<double> residents;
    StallWatch watch;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        watch.start();
        QFuture<void> refresh = home.setContact();
        spinUntil([&] { return refresh.isFinished(); }, 120000);
        if (!refresh.isFinished() || home.contacts()->contactCount() < count)
            qFatal("the list did not arrive (%d contacts listed)", home.contacts()->contactCount());
        // Until the page has drawn the list.
        const int framesBefore = frames;
        spinUntil([&] { return frames > framesBefore; }, 2000);
        refreshes.append(timer.nsecsElapsed() / 1e6);
        spinUntil([] { return false; }, 300);
        stalls.append(watch.stop());
        residents.append(residentMemory().first);
    }
    const struct mallinfo2 heap = mallinfo2();
    const auto [resident, peak] = residentMemory();

    QTextStream out(stdout);
    out << count << " contacts onto the contacts page, " << rounds << " rounds, software renderer\n";
    out << QString::asprintf(
        "longest stall of the UI thread: median %.0f ms (min %.0f, max %.0f); goal 50 ms\n",
        testing::median(stalls), *std::min_element(stalls.begin(), stalls.end()),
        *std::max_element(stalls.begin(), stalls.end()));
    out << QString::asprintf("from the refresh to the list drawn: median %.0f ms (min %.0f, max %.0f)\n",
                             testing::median(refreshes),
                             *std::min_element(refreshes.begin(), refreshes.end()),
                             *std::max_element(refreshes.begin(), refreshes.end()));
    out << QString::asprintf(
        "resident memory: %.0f MB before, median %.0f MB with the list shown, %.0f MB at "
        "the end, peak %.0f MB; goal 200 MB\n",
        residentBefore, testing::median(residents), resident, peak);
    out << QString::asprintf("the heap at the end: %.0f MB in use, %.0f MB mapped blocks, %.0f MB free\n",
                             heap.uordblks / 1e6, heap.hblkhd / 1e6, heap.fordblks / 1e6);
    return 0;
}
