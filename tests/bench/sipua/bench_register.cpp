// Registration round trips against the local PBX on loopback: from start() to the 200 (WebSocket handshake,
// REGISTER, 401, REGISTER with credentials, 200) and from the open connection to the 200. Prints medians.
//
//   bench_sipua_register [iterations]
#include "median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <pbxprocess.h>
#include <serviceprocess.h>
#include <sipua/useragent.h>

using namespace merovox::pbx;
using namespace merovox::accountservice;

namespace sipua = merovox::sipua;

using merovox::testing::median;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number turns into 0 and so ends in the usage message below.
    const int iterations = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    if (iterations <= 0) {
        qCritical("usage: bench_sipua_register [iterations], iterations a whole number above 0");
        return 2;
    }

    AccountServiceProcess accounts;
    QString error;
    if (!accounts.start(&error)) {
        qCritical().noquote() << error;
        return 1;
    }
    // The PBX is given the account service's database file, so that service has to be running
    // first. Being declared later, the PBX is also destroyed first.
    PbxProcess pbx(accounts.databaseFile());
    if (!pbx.start(&error)) {
        qCritical().noquote() << error;
        return 1;
    }

    sipua::UserAgent agent;
    sipua::UaSettings settings;
    settings.webSocketUrl = pbx.wsUrl();
    settings.uri = QStringLiteral("201@demo.merovox.test");
    settings.authorizationUser = QStringLiteral("201");
    settings.password = AccountServiceProcess::demoPassword();

    QList<double> fromStart;
    QList<double> fromConnected;
    QElapsedTimer clock;
    qint64 connectedAt = 0;
    QEventLoop loop;
    // Both handlers share the clock, connectedAt and the loop with the runs below: they note the
    // times and end the loop that each run waits in.
    QObject::connect(&agent, &sipua::UserAgent::transportEvent, [&](const sipua::TransportEvent& event) {
        if (event.kind == sipua::TransportEvent::Connected)
            connectedAt = clock.nsecsElapsed();
        // This disconnect ends the run with result 0, which counts as success.
        if (event.kind == sipua::TransportEvent::Disconnected && event.code == 0)
            loop.quit();
    });
    QObject::connect(&agent, &sipua::UserAgent::registrationEvent,
                     [&](const sipua::RegistrationEvent& event) {
                         if (event.kind == sipua::RegistrationEvent::Registered) {
                             // One reading serves both figures. Connected at 3,000,000 ns and
                             // registered at 8,500,000 ns gives 8.5 ms from the start and 5.5 ms
                             // from the connection.
                             const qint64 now = clock.nsecsElapsed();
                             fromStart.append(now / 1e6);
                             fromConnected.append((now - connectedAt) / 1e6);
                             // The loop goes on until the disconnect is reported, so the next run
                             // does not start on a connection that is still open.
                             agent.stop();
                         } else if (event.kind == sipua::RegistrationEvent::RegistrationFailed) {
                             qCritical() << "registration failed with" << event.statusCode;
                             loop.exit(1);
                         }
                     });
    for (int i = 0; i < iterations; ++i) {
        // Restarts the clock from zero before the agent starts, so the times the handlers read
        // belong to this run.
        clock.start();
        agent.start(settings);
        QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
        // The exit(1) of a failed registration arrives here as the loop's result and ends the
        // program without printing medians.
        if (loop.exec() != 0)
            return 1;
    }
    qInfo("register: %d runs; median start->registered %.2f ms; median connected->registered %.2f ms",
          iterations, median(fromStart), median(fromConnected));
    return 0;
}
