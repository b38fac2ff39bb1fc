// merovox-account-service: the account web API of the local stack, on SQLite, for the demo and the tests.
#include "accountapi.h"
#include "credentials.h"
#include "pbxlogout.h"
#include "store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <pthread.h>
#include <thread>

using namespace merovox::accountservice;

namespace {

// Prints the demo members, and the password whenever it is still theirs: the stack's users read it here on
// every start, not only on the one that made the database.
void printDemo(Store& store, const QString& demoPassword) {
    // members() orders by id, so first() below is the member with the lowest id, which is Alex on
    // a seeded database.
    const QList<Member> members = store.members();
    // The header line and the password check both call first(), which needs a non-empty list.
    if (members.isEmpty())
        return;
    std::printf("company \"%s\", realm %s\n", qPrintable(members.first().companyName),
                qPrintable(members.first().realm));
    for (const Member& member : members) {
        // A member may have an empty last name, as the seeded Echo and Tone do; trimmed() drops
        // the space that the join then leaves at the end.
        const QString name = (member.firstName + QLatin1Char(' ') + member.lastName).trimmed();
        std::printf("  %s  %-12s %s\n", qPrintable(member.sipUsername), qPrintable(name),
                    qPrintable(member.email));
    }
    // One hash stands for them all, because the seed gives every demo member the same password. A
    // database that already existed keeps the hashes it was made with, so a different
    // --demo-password on a later start fails this check and the given text is not printed.
    if (verifyPassword(demoPassword, members.first().passwordHash))
        std::printf("demo password: %s\n", qPrintable(demoPassword));
    else
        std::printf("demo password: the one this database was made with (not --demo-password)\n");
}

} // namespace

// The order matters: options, signal mask, store, server, routes, port, then the announcement and
// the blocking listen. Wrong usage ends with 2, a failure to open the database, load the
// certificate or take the port ends with 1, and a normal stop ends with 0.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merovox-account-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Merovox account web API for the local stack."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("SQLite file (created and seeded when absent)."),
                                QStringLiteral("file"));
    // The value 0 suits callers that start several services side by side; they learn the real port
    // from the line printed once it is bound.
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1; 0 picks a free one."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption primary(QStringLiteral("sip-primary"),
                                     QStringLiteral("Primary SIP WebSocket URL."), QStringLiteral("url"));
    const QCommandLineOption failover(QStringLiteral("sip-failover"),
                                      QStringLiteral("Failover SIP WebSocket URL."), QStringLiteral("url"));
    // Takes effect when the database is seeded. On later starts it is just compared with the
    // stored hash, in printDemo().
    const QCommandLineOption demoPassword(QStringLiteral("demo-password"),
                                          QStringLiteral("Password of the seeded demo members."),
                                          QStringLiteral("text"), QStringLiteral("merovox-demo"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Serve HTTPS with this certificate."),
                                     QStringLiteral("pem"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("Private key of the certificate."), QStringLiteral("pem"));
    const QCommandLineOption tokenLifetime(QStringLiteral("token-lifetime"),
                                           QStringLiteral("Seconds an access token stays valid."),
                                           QStringLiteral("s"), QStringLiteral("86400"));
    const QCommandLineOption minVersion(QStringLiteral("min-version"),
                                        QStringLiteral("Minimum softphone version announced."),
                                        QStringLiteral("version"), QStringLiteral("1.0.0"));
    const QCommandLineOption forceUpdate(QStringLiteral("force-update"),
                                         QStringLiteral("1 makes the announced update mandatory."),
                                         QStringLiteral("0|1"), QStringLiteral("0"));
    const QCommandLineOption appUrl(QStringLiteral("app-url"),
                                    QStringLiteral("Download page of the softphone."), QStringLiteral("url"),
                                    QStringLiteral("https://merovox.example/download"));
    // parser.values() collects each occurrence, so two --pbx-rpc options give two endpoints, asked
    // in the order given.
    const QCommandLineOption pbxRpc(
        QStringLiteral("pbx-rpc"),
        QStringLiteral("JSON-RPC address of a PBX that force login logs devices out of "
                       "(repeat it for each PBX)."),
        QStringLiteral("url"));
    const QCommandLineOption testControls(
        QStringLiteral("test-controls"),
        QStringLiteral("Offer the /__admin/ routes of the tests (injected faults, the log of received "
                       "requests with their passwords, expiring sessions). Never for a demo."));
    parser.addOptions({db, port, primary, failover, demoPassword, tlsCert, tlsKey, tokenLifetime, minVersion,
                       forceUpdate, appUrl, pbxRpc, testControls});
    // Handles --help and unknown options itself by ending the process, so the code below sees just
    // options that were recognised.
    parser.process(app);

    // The two isSet() values differ exactly when one of the TLS options is given without the
    // other; both or neither passes.
    if (!parser.isSet(db) || parser.isSet(tlsCert) != parser.isSet(tlsKey)) {
        std::fprintf(stderr, "account-service: --db is required; --tls-cert and --tls-key go together\n");
        return 2;
    }

    // Signals are taken by one thread with sigwait, so the server threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A new thread inherits the mask of the thread that creates it, so this has to come before the
    // server or the stopper starts any. A thread started earlier would still have the signals
    // unblocked, and the default action of SIGTERM there would end the process without a clean
    // stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ServiceSettings settings;
    settings.sipPrimary = parser.value(primary);
    settings.sipFailover = parser.value(failover);
    // toLongLong() and the toInt() calls give 0 for text that is not a number.
    settings.tokenLifetimeSeconds = parser.value(tokenLifetime).toLongLong();
    settings.minVersion = parser.value(minVersion);
    settings.forceUpdate = parser.value(forceUpdate).toInt();
    settings.appUrl = parser.value(appUrl);
    settings.testControls = parser.isSet(testControls);
    // Taken from the environment, so the token does not appear among the process arguments; the
    // value is empty when the variable is unset.
    settings.pushToken =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("MEROVOX_PUSH_TOKEN")).toUtf8();

    // Declared outside the try block so that the store outlives it; the API below works on a
    // reference to it.
    std::unique_ptr<Store> store;
    try {
        store = std::make_unique<Store>(parser.value(db), parser.value(demoPassword));
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "account-service: %s: %s\n", qPrintable(parser.value(db)), error.what());
        return 1;
    }

    // SSLServer derives from Server, so everything after this choice is the same for HTTP and
    // HTTPS.
    std::unique_ptr<httplib::Server> server;
    if (parser.isSet(tlsCert))
        server = std::make_unique<httplib::SSLServer>(parser.value(tlsCert).toLocal8Bit().constData(),
                                                      parser.value(tlsKey).toLocal8Bit().constData());
    else
        server = std::make_unique<httplib::Server>();
    // A certificate or key that cannot be loaded does not throw; it shows up here as an invalid
    // server.
    if (!server->is_valid()) {
        std::fprintf(stderr, "account-service: cannot use the TLS certificate or key\n");
        return 1;
    }
    // 16777216 bytes; the library refuses a larger request body before a handler gets it.
    server->set_payload_max_length(16 * 1024 * 1024);
    // The head and the body of an answer go out in two writes; without this the body waits for the
    // client's delayed ACK (about 40 ms), as no production web server would make it wait.
    server->set_tcp_nodelay(true);
    // Idle connections close soon, so that a stop does not wait long for them.
    server->set_keep_alive_timeout(1);

    QList<QUrl> pbxEndpoints;
    for (const QString& url : parser.values(pbxRpc))
        pbxEndpoints.append(QUrl(url));
    // With no endpoints the hook stays empty. A PbxLogout over an empty list would instead report
    // false for each member, since no PBX answered.
    AccountApi api(*store, settings,
                   pbxEndpoints.isEmpty() ? LogoutHook() : LogoutHook(PbxLogout(pbxEndpoints)));
    api.install(*server);

    // Binding is separate from listening so that the real port is known before the blocking call.
    // With 0 the system picks one, say 40123, and bound is 40123; with 8080 bound is 8080, or -1
    // when that port is taken.
    const int requested = parser.value(port).toInt();
    const int bound = requested == 0 ? server->bind_to_any_port("127.0.0.1")
                                     : (server->bind_to_port("127.0.0.1", requested) ? requested : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "account-service: cannot listen on 127.0.0.1:%d\n", requested);
        return 1;
    }

    // This thread sleeps in sigwait until SIGTERM or SIGINT arrives, then stops the API and the
    // server, which makes listen_after_bind() return in the main thread.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        api.stop();
        server->stop();
    });

    printDemo(*store, parser.value(demoPassword));
    // AccountServiceProcess::start() matches this line with a regular expression to find the
    // address, so its wording, and its place alone on a line, must change together with that
    // pattern.
    std::printf("listening on %s://127.0.0.1:%d\n", parser.isSet(tlsCert) ? "https" : "http", bound);
    // Output to a pipe is held in a buffer, so without the flush a parent process would wait for
    // the line in vain.
    std::fflush(stdout);

    server->listen_after_bind();
    // Listening can also end without a signal, and then the stopper still sits in sigwait and
    // join() would hang. SIGTERM is blocked in that thread, so this wakes sigwait instead of
    // ending the process.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
