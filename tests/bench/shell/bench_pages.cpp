// The home shell's page switch: from a press on a bottom-bar icon (or the round button) to the first frame
// painted with the new page, in the program's own Qt Quick setting (software renderer, the shell's modules
// and singletons over a scratch profile), without an account service or PBX.

#include "account/accounthttp.h"
#include "account/userservice.h"
#include "assets/fonts.h"
#include "core/config.h"
#include "core/localstore.h"
#include "core/preferences.h"
#include "median.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Merovox_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_ContactsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_HistoryPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_DialerPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Merovox_PhonePlugin)
Q_IMPORT_QML_PLUGIN(Merovox_ShellPlugin)

using namespace merovox;

namespace {

// Switches per run: a few for the quick check of the normal test run, MEROVOX_BENCH_ROUNDS for figures.
int rounds() {
    return std::max(3, qEnvironmentVariableIntValue("MEROVOX_BENCH_ROUNDS"));
}

struct Shell {
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    Shell() {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.loadData(
            "import QtQuick\nimport Merovox.Shell\n"
            "Window { width: 400; height: 662; visible: true; HomePage { anchors.fill: parent } }");
        window = engine.rootObjects().isEmpty() ? nullptr
                                                : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        if (window && !QTest::qWaitForWindowExposed(window))
            window = nullptr;
    }

    // Milliseconds from the press on `button` to the next frame swapped.
    double press(const char* button) {
        auto* item = window->findChild<QQuickItem*>(QLatin1String(button));
        QTest::qWait(50);
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        double elapsed = -1;
        QElapsedTimer clock;
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&] { elapsed = double(clock.nsecsElapsed()) / 1e6; }, Qt::SingleShotConnection);
        clock.start();
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        return QTest::qWaitFor([&] { return elapsed >= 0; }, 5000) ? elapsed : -1;
    }
};

void switchPages(benchmark::State& state) {
    Shell shell;
    if (!shell.window) {
        state.SkipWithError("the shell did not load");
        return;
    }
    QList<double> contacts, history, dialer;
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            contacts.append(shell.press("contactsButton"));
            history.append(shell.press("historyButton"));
            dialer.append(shell.press("dialButton"));
        }
        state.SetIterationTime(testing::median(contacts) / 1000);
    }
    state.counters["median_contacts_ms"] = testing::median(contacts);
    state.counters["median_history_ms"] = testing::median(history);
    state.counters["median_dialer_ms"] = testing::median(dialer);
}

BENCHMARK(switchPages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", profile.filePath(QStringLiteral("data")).toUtf8());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    assets::installFonts();
    Preferences& preferences = Preferences::instance();
    preferences.open();
    LocalStore store([&preferences] { return preferences.signedInMember(); });
    LocalStore::install(&store);
    store.open(profile.filePath(QStringLiteral("boxes")));
    AccountHttp http(Config::current());
    UserService::install({preferences, store, http});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    store.close();
    return 0;
}
