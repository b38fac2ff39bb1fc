// The history page over a long history: how long the page takes from its creation to its first frame on
// screen, how long the unfiltered listing it asks for after that frame takes, and how long each frame
// takes while the list is flicked, with Qt Quick's software renderer.
//
//   bench_historypage [--rounds N]     MEROVOX_BENCH_RECORDS sets the number of entries (100,000)
//
// The history holds five accounts' calls spread over 120 days; the page shows the first account's.
#include "assets/fonts.h"
#include "contacts/contactnames.h"
#include "core/localstore.h"
#include "history/callhistorymodel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Merovox_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_ContactsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_HistoryPlugin)

using namespace merovox;
using namespace std::chrono;

namespace {

void fill(LocalStore& store, Instant now, int records) {
    QSqlDatabase database = QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst());
    database.transaction();
    QRandomGenerator random(7);
    const qint64 spread = duration_cast<microseconds>(days(120)).count();
    for (int i = 0; i < records; ++i) {
        store.addCall({QString::number(1 + i % 5), QStringLiteral("Caller %1").arg(i % 300),
                       QString::number(200 + i % 300), qint64(1 + i % 6),
                       now - microseconds(random.bounded(spread))});
    }
    database.commit();
    QList<Contact> contacts;
    for (int i = 0; i < 150; ++i)
        contacts.append({i, QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i), std::nullopt,
                         0, QString::number(200 + 2 * i), QStringLiteral("1")});
    store.addContacts(contacts);
}

double percentile(QList<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[qMin(values.size() - 1, qsizetype(share * values.size()))];
}

double median(const QList<double>& values) {
    return percentile(values, 0.5);
}

// Makes the window draw its next frame now and put it on screen; the time that took, in milliseconds. The
// software renderer draws on the GUI thread, within the update request.
double nextFrame(QQuickWindow& window) {
    bool swapped = false;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    QElapsedTimer timer;
    timer.start();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &request);
    while (!swapped)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    assets::installFonts();
    const int rounds = argc > 2 && QByteArray(argv[1]) == "--rounds" ? atoi(argv[2]) : 10;
    const int records = qEnvironmentVariableIntValue("MEROVOX_BENCH_RECORDS") > 0
                            ? qEnvironmentVariableIntValue("MEROVOX_BENCH_RECORDS")
                            : 100000;

    QTemporaryDir folder;
    const Instant now = currentInstant();
    LocalStore store([] { return std::optional<qint64>(1); }, [now] { return now; });
    store.open(folder.path());
    fill(store, now, records);

    CallHistoryModel history;
    history.setGroups(store.getAllCallHistory());

    QQuickWindow window;
    window.resize(400, 662);
    window.show();
    nextFrame(window);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Merovox.History\nCallHistoryScreen { width: 400; height: 662 }", QUrl());

    QList<double> firstFrames;
    QList<double> listings;
    QList<double> flickFrames;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer opened;
        opened.start();
        auto* page = qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext()));
        page->setProperty("history", QVariant::fromValue(&history));
        page->setParentItem(window.contentItem());
        component.completeCreate();
        nextFrame(window);
        firstFrames.append(opened.nsecsElapsed() / 1e6);

        // What the shell does with the page's request after its first frame.
        QElapsedTimer listing;
        listing.start();
        history.setContactNames(ContactNames(store.contacts()));
        history.setGroups(store.getAllCallHistory());
        nextFrame(window);
        listings.append(listing.nsecsElapsed() / 1e6);

        // A flick: the list moves 24 pixels a frame (1,440 a second at 60 frames a second) for 2 s.
        auto* list = page->findChild<QQuickItem*>(QStringLiteral("historyList"));
        for (int frame = 0; frame < 120; ++frame) {
            list->setProperty("contentY", list->property("contentY").toDouble() + 24);
            flickFrames.append(nextFrame(window));
        }
        delete page;
        nextFrame(window);
    }

    QTextStream out(stdout);
    out << "history page over " << records << " entries (" << history.rowCount() << " listed), " << rounds
        << " rounds, software renderer\n";
    out << QString::asprintf("first frame: median %.1f ms (min %.1f, max %.1f)\n", median(firstFrames),
                             percentile(firstFrames, 0), percentile(firstFrames, 1));
    out << QString::asprintf("listing after the first frame: median %.1f ms\n", median(listings));
    out << QString::asprintf("flick frames: median %.2f ms, 95th percentile %.2f ms, max %.2f ms\n",
                             median(flickFrames), percentile(flickFrames, 0.95), percentile(flickFrames, 1));
    return 0;
}
