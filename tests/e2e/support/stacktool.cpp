// The local stack for end-to-end tests written in other languages: starts the account service with a primary
// PBX (with its media relay and UDP listener) and a failover PBX on free ports, prints one line "ready <json>" with their addresses, then takes one
// command a line on standard input and answers each with one line ("ok", "yes", "no", JSON, or "error ...").
// End of input stops everything.
//
//   start-bot <user> echo|tone [Hz] [primary|failover]   a bot member registered with that PBX (the
//                                     primary unless named); "ok <control port>"
//   bot-events <user>                 every call event of that bot so far (JSON)
//   stop-bot <user>                   stops that bot, which un-registers on its way out
//   start-desk-phone <user> <name> <Hz> <codecs>   a plain-SIP desk phone (baresip) registered over UDP with
//                                     the primary, answering by itself with that tone; codecs in baresip's
//                                     terms; "ok <source>": the monitor of the sink it plays what it hears into
//   desk-phone <user> <command> [<params>]   a command of its control socket (dial <uri>, hangup, ...)
//   desk-phone-log <user>             "ok <path>" of its log (it logs the digits it receives)
//   desk-phone-events <user>          its events so far, as [[<wall-clock seconds>, "CALL_INCOMING"], ...]
//   desk-phone-heard <user> <Hz>      "yes" when the last second of its recording of its last call holds the
//                                     tone (the recording is complete once that call has ended)
//   relay-errors                      "ok <count>": the packets the relay could not relay, over the calls
//                                     that have ended
//   stop-pbx primary|failover         start-pbx primary|failover
//   kill-pbx primary|failover         SIGKILL to the PBX and its processes
//   registered <user> primary|failover
//   pbx-log primary|failover          the path of the PBX's log file
//   hostile-call <user> <target> <offer> [<name> [<url>]]   a call from the member (no bot of its own) with
//                                     one of the hostile offers of tests/support (g722, port0, ...), "opus"
//                                     (one the program can serve), "huge" (that one padded to ~2 MB) or
//                                     "malformed", under a display name: long (10 kB), control, rtl,
//                                     check-sync, markup (HTML with a picture at <url>), or "Hostile"
//   hostile-status <user>             "ok <status>": the callee's final answer to that call (0: none in 15 s)
//   fault <json>                      the account service answers the next matching request so
//   clear-faults                      drops the faults not yet taken
//   requests                          what the account service received since the last clear (JSON)
//   clear-requests
//   refuse-sip-password <user>        the PBX refuses that member's SIP password from now on
//   add-extension <first> <number>    a company extension (kind-3 contact) of that number, digits as typed
//   bot <user> <command...>           a control command of a bot started here (call, hangup, hold, ...)
//   tone <source> <Hz> <ms>           "yes" once the tone is heard on a sound server source within ms
//   silent <source> <Hz> <ms>         "yes" once the source stays without the tone for 300 ms within ms
//   level <source>                    the loudness of the source's last 100 ms

#include "commandlines.h"
#include "deskphoneprocess.h"
#include "hostilecaller.h"
#include "hostileoffers.h"
#include "stack.h"
#include "tonemeter.h"
#include "wavfile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <map>

using namespace merovox::testing;
using namespace merovox::bot;
using namespace merovox::pbx;

using merovox::testing::CommandLines;

namespace {

Stack::Pbx pbxNamed(const QString& name) {
    return name == QLatin1String("failover") ? Stack::Pbx::Failover : Stack::Pbx::Primary;
}

bool refuseSipPassword(const QString& databaseFile, const QString& user) {
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tool"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("UPDATE subscriber SET ha1 = ?, ha1b = ? WHERE username = ?"));
            const QString wrong = QStringLiteral("00000000000000000000000000000000");
            query.addBindValue(wrong);
            query.addBindValue(wrong);
            query.addBindValue(user);
            done = query.exec() && query.numRowsAffected() > 0;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tool"));
    return done;
}

// Bots started by the test, by member; they end with the tool.
std::map<QString, std::unique_ptr<BotProcess>>& bots() {
    static std::map<QString, std::unique_ptr<BotProcess>> started;
    return started;
}

bool addExtension(const QString& databaseFile, const QString& firstName, const QString& number) {
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tool"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO contacts(company_id, owner_id, first_name, last_name, "
                                         "company_name, phone_number, "
                                         "shared) SELECT company_id, owner_id, ?, '', company_name, ?, 3 "
                                         "FROM contacts WHERE shared = 3 "
                                         "LIMIT 1"));
            query.addBindValue(firstName);
            query.addBindValue(number);
            done = query.exec() && query.numRowsAffected() > 0;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tool"));
    return done;
}

// A control command of a started bot, answered with the bot's answer line.
QString runBot(const QString& user, const QString& line) {
    const auto bot = bots().find(user);
    if (bot == bots().end())
        return QStringLiteral("error no such bot");
    const QByteArray answer = bot->second->command(line.section(QLatin1Char(' '), 2).toUtf8());
    return answer.startsWith("ok") ? QString::fromUtf8(answer) : "error " + QString::fromUtf8(answer);
}

// Tone meters on sound server sources, made on first use; they end with the tool.
QString runMeter(const QStringList& words) {
    static std::map<QString, std::unique_ptr<merovox::media::testing::ToneMeter>> meters;
    auto& meter = meters[words.value(1)];
    if (!meter) {
        meter = std::make_unique<merovox::media::testing::ToneMeter>(words.value(1));
        meter->waitUntilRecording();
    }
    if (words.value(0) == QLatin1String("level"))
        return QString::number(meter->level());
    const double frequency = words.value(2).toDouble();
    const int timeoutMs = words.value(3, QStringLiteral("5000")).toInt();
    const bool held = words.value(0) == QLatin1String("tone") ? meter->waitForTone(frequency, timeoutMs)
                                                              : meter->waitForAbsence(frequency, timeoutMs);
    return held ? QStringLiteral("yes") : QStringLiteral("no");
}

// Members registered here to place calls with hostile offers; they end with the tool.
std::map<QString, std::unique_ptr<HostileCaller>>& hostileCallers() {
    static std::map<QString, std::unique_ptr<HostileCaller>> callers;
    return callers;
}

// The caller's display names a test may ask for: far-end text the program shows and stores. "markup" is
// rich text with a picture at `pictureUrl`, a line break and bold type that would pass for a verified number.
QString hostileDisplayName(const QString& kind, const QString& pictureUrl) {
    if (kind == QLatin1String("markup"))
        return QStringLiteral("Eve<img src=\"%1\"><br><b>+1 800 (verified)</b>").arg(pictureUrl);
    if (kind == QLatin1String("long"))
        return QStringLiteral("Caller ") + QString(10 * 1024, QLatin1Char('W'));
    if (kind == QLatin1String("control"))
        return QStringLiteral("Bell\u0007Escape\u001b[31mRed\u007fDelete");
    if (kind == QLatin1String("rtl"))
        return QStringLiteral("\u202Eevil.exe\u202C Right\u200FTo\u200FLeft");
    if (kind == QLatin1String("check-sync"))
        return QStringLiteral("check-sync");
    return QStringLiteral("Hostile");
}

QString placeHostileCall(Stack& stack, const QStringList& words) {
    QByteArray sdp;
    if (words.value(3) == QLatin1String("opus")) {
        sdp = paddedOffer(0);
    } else if (words.value(3) == QLatin1String("huge")) {
        sdp = paddedOffer(2 * 1024 * 1024);
    } else if (words.value(3) == QLatin1String("malformed")) {
        sdp = "v=0\r\nm=audio nine RTP\r\nthis is not a description\r\n";
    } else {
        const auto offers = hostileOffers();
        const auto offer = std::find_if(offers.cbegin(), offers.cend(), [&](const HostileOffer& hostile) {
            return hostile.name == words.value(3).toUtf8();
        });
        if (offer == offers.cend())
            return QStringLiteral("error no such offer");
        sdp = offer->sdp;
    }
    const QString displayName = hostileDisplayName(words.value(4), words.value(5));
    auto& caller = hostileCallers()[words.value(1)];
    if (!caller || caller->displayName() != displayName) {
        caller.reset();
        caller = std::make_unique<HostileCaller>(stack.pbx().wsUrl(), words.value(1),
                                                 QString::fromLatin1(Stack::kRealm), Stack::password(),
                                                 displayName);
    }
    if (!caller->isRegistered())
        return QStringLiteral("error the member could not register");
    return caller->call(words.value(2), sdp) ? QStringLiteral("ok") : QStringLiteral("error no call placed");
}

QString hostileCallStatus(const QString& user) {
    const auto caller = hostileCallers().find(user);
    if (caller == hostileCallers().end())
        return QStringLiteral("error no such caller");
    return QStringLiteral("ok %1").arg(caller->second->finalStatus(15000));
}

// Desk phones started by the test, by member; they end with the tool.
std::map<QString, std::unique_ptr<merovox::deskphone::DeskPhoneProcess>>& deskPhones() {
    static std::map<QString, std::unique_ptr<merovox::deskphone::DeskPhoneProcess>> started;
    return started;
}

QString runDeskPhone(Stack& stack, const QStringList& words) {
    const QString command = words.value(0);
    const QString user = words.value(1);
    if (command == QLatin1String("start-desk-phone")) {
        QString error;
        auto phone = stack.startDeskPhone(user, words.value(2), words.value(3).toInt(), words.value(4), &error);
        if (!phone)
            return "error " + error;
        const QString source = phone->options().sink + QStringLiteral(".monitor");
        deskPhones()[user] = std::move(phone);
        return "ok " + source;
    }
    const auto phone = deskPhones().find(user);
    if (phone == deskPhones().end())
        return QStringLiteral("error no such desk phone");
    if (command == QLatin1String("desk-phone-log"))
        return "ok " + phone->second->logFile();
    if (command == QLatin1String("desk-phone-events")) {
        QCoreApplication::processEvents();
        QJsonArray events;
        for (const auto& [moment, type] : phone->second->events())
            events.append(QJsonArray{moment, type});
        return QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact));
    }
    if (command == QLatin1String("desk-phone-heard")) {
        const QString recording = phone->second->lastRecording();
        return merovox::media::testing::wavToneShare(recording, words.value(2).toDouble(), 1.0) > 0.5
                   ? QStringLiteral("yes")
                   : QStringLiteral("no");
    }
    return phone->second->command(words.value(2), words.mid(3).join(QLatin1Char(' ')))
               ? QStringLiteral("ok")
               : QStringLiteral("error the desk phone refused ") + words.value(2);
}

QString run(Stack& stack, const QStringList& words, const QString& line) {
    const QString command = words.value(0);
    if (command.startsWith(QLatin1String("start-desk-phone")) || command.startsWith(QLatin1String("desk-phone")))
        return runDeskPhone(stack, words);
    if (command == QLatin1String("relay-errors"))
        return QStringLiteral("ok %1").arg(
            stack.relay().totals().value(QStringLiteral("Total relayed packet errors")));
    if (command == QLatin1String("start-bot")) {
        QString error;
        QStringList options = words.mid(3);
        Stack::Pbx pbx = Stack::Pbx::Primary;
        if (!options.isEmpty() &&
            (options.last() == QLatin1String("primary") || options.last() == QLatin1String("failover")))
            pbx = pbxNamed(options.takeLast());
        auto bot = stack.startBot(words.value(1), words.value(2), &error,
                                  options.value(0, QStringLiteral("1000")).toInt(), pbx);
        if (!bot)
            return "error " + error;
        const quint16 port = bot->controlPort();
        bots()[words.value(1)] = std::move(bot);
        return QStringLiteral("ok %1").arg(port);
    }
    if (command == QLatin1String("stop-bot"))
        return bots().erase(words.value(1)) ? QStringLiteral("ok") : QStringLiteral("error no such bot");
    if (command == QLatin1String("bot-events")) {
        const auto bot = bots().find(words.value(1));
        if (bot == bots().end())
            return QStringLiteral("error no such bot");
        QCoreApplication::processEvents();
        QJsonArray events;
        for (const QByteArray& event : bot->second->events())
            events.append(QString::fromUtf8(event));
        return QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact));
    }
    if (command == QLatin1String("bot"))
        return runBot(words.value(1), line);
    if (command == QLatin1String("tone") || command == QLatin1String("silent") ||
        command == QLatin1String("level"))
        return runMeter(words);
    if (command == QLatin1String("add-extension"))
        return addExtension(stack.accounts().databaseFile(), words.value(1), words.value(2))
                   ? QStringLiteral("ok")
                   : QStringLiteral("error no company");
    if (command == QLatin1String("stop-pbx")) {
        stack.pbx(pbxNamed(words.value(1))).stop();
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("kill-pbx")) {
        stack.pbx(pbxNamed(words.value(1))).kill();
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("start-pbx")) {
        PbxProcess& pbx = stack.pbx(pbxNamed(words.value(1)));
        QString error;
        return pbx.isRunning() || pbx.start(&error) ? QStringLiteral("ok") : "error " + error;
    }
    if (command == QLatin1String("registered"))
        return stack.isRegistered(words.value(1), pbxNamed(words.value(2))) ? QStringLiteral("yes")
                                                                            : QStringLiteral("no");
    if (command == QLatin1String("hostile-call"))
        return placeHostileCall(stack, words);
    if (command == QLatin1String("hostile-status"))
        return hostileCallStatus(words.value(1));
    if (command == QLatin1String("pbx-log"))
        return stack.pbx(pbxNamed(words.value(1))).runDir() + QStringLiteral("/kamailio.log");
    if (command == QLatin1String("fault")) {
        const QJsonObject fault = QJsonDocument::fromJson(line.section(' ', 1).toUtf8()).object();
        return stack.accounts().addFault(fault) ? QStringLiteral("ok")
                                                : QStringLiteral("error fault refused");
    }
    if (command == QLatin1String("clear-faults")) {
        stack.accounts().clearFaults();
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("requests"))
        return QString::fromUtf8(QJsonDocument(stack.accounts().requests()).toJson(QJsonDocument::Compact));
    if (command == QLatin1String("clear-requests")) {
        stack.accounts().clearRequests();
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("refuse-sip-password"))
        return refuseSipPassword(stack.accounts().databaseFile(), words.value(1))
                   ? QStringLiteral("ok")
                   : QStringLiteral("error no such member");
    return "error unknown command " + command;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Stack stack;
    QString error;
    if (!stack.start(&error, {.failover = true})) {
        std::fprintf(stderr, "stack: %s\n", qPrintable(error));
        return 1;
    }
    const QJsonObject ready{
        {QStringLiteral("accounts"), stack.accounts().origin().toString()},
        {QStringLiteral("primary"), stack.pbx(Stack::Pbx::Primary).wsUrl().toString()},
        {QStringLiteral("failover"), stack.pbx(Stack::Pbx::Failover).wsUrl().toString()},
        {QStringLiteral("password"), Stack::password()},
    };
    QTextStream out(stdout);
    out << "ready " << QJsonDocument(ready).toJson(QJsonDocument::Compact) << Qt::endl;

    CommandLines commands([&stack](const QString& read) {
        const QString line = read.trimmed();
        return line.isEmpty() ? QStringLiteral("error empty command")
                              : run(stack, line.split(QLatin1Char(' '), Qt::SkipEmptyParts), line);
    });
    const int code = app.exec();
    hostileCallers().clear();
    bots().clear();
    return code;
}
