#pragma once

#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace merovox::bot {

class Bot;

// The bot's control on the loopback interface: one command a line, one answer a line ("ok[ <detail>]" or
// "error <reason>"), and every call event pushed to each client as "event <kind> <originator>[ <cause>]"
// (also "event info <body>" for an INFO received and "event tone <tone>" for a telephone event).
//
//   call <number or URI>          ok <call id>
//   call-replacing <target> <callid;to-tag=a;from-tag=b>   ok <call id>  (its INVITE carries that Replaces)
//   hangup | hold | unhold        ok
//   dtmf <tones>                  ok
//   info <content type> <body>    ok    (the body runs to the end of the line; "\n" in it is a line break)
//   refer <number or URI>         ok
//   transfers accept|decline      ok    (whether REFERs from the far end are carried out, with Replaces
//                                       too; declined at first)
//   loss <percent>                ok    (the share of its audio packets the bot drops, 0 to 100; 0 at first)
//   status                        ok idle | ok <call id> <pending|established|held>
//   peers                         ok none | ok <far party> ...  (of every established call: who it talks to)
class ControlServer final : public QObject {
    Q_OBJECT
public:
    explicit ControlServer(Bot& bot, QObject* parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }

private:
    void onConnection();
    void onLine(QTcpSocket* client, const QByteArray& line);
    QByteArray run(const QByteArray& command, const QByteArray& argument);

    Bot& m_bot;
    QTcpServer m_server;
};

} // namespace merovox::bot
