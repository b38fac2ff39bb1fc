// The desktop panel's tray host for end-to-end tests written in other languages: holds the session bus's
// StatusNotifierWatcher name, prints "ready", then takes one command a line on standard input and answers
// each with one line ("ok ...", "no" or "error ..."). End of input ends it.
//
//   entry <pid>              "ok <bus name>" of the entry that process registered, or "no"
//   click <pid>              the panel's left click on that entry
//   pick <pid> <label>       the menu item of that label (the rest of the line, spaces kept) clicked

#include "commandlines.h"
#include "traypanel.h"

#include <QCoreApplication>
#include <cstdio>

using merovox::testing::TrayPanel;

namespace {

QString run(TrayPanel& panel, const QString& line) {
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const auto entry = panel.entryOf(line.section(QLatin1Char(' '), 1, 1).toLongLong());
    if (!entry)
        return QStringLiteral("no");
    if (command == QLatin1String("entry"))
        return "ok " + *entry;
    if (command == QLatin1String("click"))
        return panel.click(*entry) ? QStringLiteral("ok") : QStringLiteral("error the click was refused");
    if (command == QLatin1String("pick")) {
        const QString label = line.section(QLatin1Char(' '), 2);
        return panel.pick(*entry, label) ? QStringLiteral("ok") : "error no item " + label;
    }
    return "error unknown command " + command;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TrayPanel panel;
    if (!panel.open()) {
        std::fprintf(stderr, "tray: another panel holds the StatusNotifierWatcher name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    merovox::testing::CommandLines commands([&panel](const QString& line) { return run(panel, line); });
    return app.exec();
}
