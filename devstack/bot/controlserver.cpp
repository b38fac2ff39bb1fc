/*
 * Serves the bot's line-based control protocol to clients on the loopback interface.
 * onConnection() wires up each client, onLine() splits a line into command and argument, and run()
 * calls the bot and builds the answer. An answer goes to the client that asked, while call events
 * go to every connected client, marked with "event " so that the two can be told apart on one
 * stream.
 */
#include "controlserver.h"

#include "bot.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace merovox::bot {

namespace {

// Bounds a single read as well as the unfinished input a client may leave in the buffer.
constexpr qsizetype kMaxLine = 4096;

// A non-empty error wins and the detail is then ignored, so callers can pass both: ("", "abc")
// gives "ok abc", ("no call", "") gives "error no call".
QByteArray answer(const QString& error, const QString& detail = {}) {
    if (!error.isEmpty())
        return "error " + error.toUtf8();
    return detail.isEmpty() ? QByteArray("ok") : "ok " + detail.toUtf8();
}

} // namespace

ControlServer::ControlServer(Bot& bot, QObject* parent)
    : QObject(parent)
    , m_bot(bot) {
    connect(&m_server, &QTcpServer::newConnection, this, &ControlServer::onConnection);
}

bool ControlServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

void ControlServer::onConnection() {
    // One newConnection signal can stand for several waiting clients, hence the loop until none is
    // left.
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // With the client as context, the bot's events stop reaching it once it is deleted after
        // its disconnect.
        connect(&m_bot, &Bot::callEventText, client,
                [client](const QString& text) { client->write("event " + text.toUtf8() + '\n'); });
        connect(client, &QTcpSocket::readyRead, this, [this, client] {
            while (client->canReadLine())
                onLine(client, client->readLine(kMaxLine).trimmed());
            // The loop above took the complete lines, so what is left has no line end yet. Beyond
            // 4096 bytes the client is dropped rather than buffered further.
            if (client->bytesAvailable() > kMaxLine)
                client->disconnectFromHost();
        });
    }
}

void ControlServer::onLine(QTcpSocket* client, const QByteArray& line) {
    if (line.isEmpty())
        return;
    const qsizetype space = line.indexOf(' ');
    const QByteArray command = space < 0 ? line : line.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    // The answer is written after run() returns, so events the bot emits while carrying out a
    // command reach the client before its answer.
    client->write(run(command, argument) + '\n');
}

QByteArray ControlServer::run(const QByteArray& command, const QByteArray& argument) {
    const QString text = QString::fromUtf8(argument);
    if (command == "call") {
        if (text.isEmpty())
            return answer(QStringLiteral("call needs a number"));
        QString callId;
        const QString error = m_bot.call(text, &callId);
        return answer(error, callId);
    }
    if (command == "call-replacing") {
        const qsizetype space = argument.indexOf(' ');
        // Splits at the first space: "901 abc;to-tag=1;from-tag=2" gives the target "901" and the
        // rest as the Replaces value. Without a space, indexOf() yields -1.
        if (space <= 0)
            return answer(QStringLiteral("call-replacing needs a target and a Replaces value"));
        QString callId;
        const QString error = m_bot.callReplacing(QString::fromUtf8(argument.left(space)), argument.mid(space + 1), &callId);
        return answer(error, callId);
    }
    // The argument is part of the match: "hangup now" fits no branch and ends as "unknown
    // command", as does "dtmf" without tones.
    if (command == "hangup" && argument.isEmpty())
        return answer(m_bot.hangup());
    if (command == "hold" && argument.isEmpty())
        return answer(m_bot.hold());
    if (command == "unhold" && argument.isEmpty())
        return answer(m_bot.unhold());
    if (command == "dtmf" && !argument.isEmpty())
        return answer(m_bot.sendDtmf(text));
    if (command == "refer" && !argument.isEmpty())
        return answer(m_bot.refer(text));
    if (command == "info") {
        const qsizetype space = argument.indexOf(' ');
        if (space <= 0)
            return answer(QStringLiteral("info needs a content type and a body"));
        QByteArray body = argument.mid(space + 1);
        // A command is a single line, so the body writes its line breaks as a backslash and an n;
        // each such pair becomes CR LF.
        body.replace("\\n", "\r\n");
        return answer(m_bot.sendInfo(argument.left(space), body));
    }
    if (command == "transfers" && (argument == "accept" || argument == "decline")) {
        m_bot.setAcceptsTransfers(argument == "accept");
        return answer({});
    }
    if (command == "loss") {
        bool number = false;
        const int percent = text.toInt(&number);
        // Text that is not a number fails through the flag, as toInt() returns 0 for it, which
        // would otherwise pass as a valid loss of 0.
        if (!number || percent < 0 || percent > 100)
            return answer(QStringLiteral("loss is a percentage from 0 to 100"));
        m_bot.setSendLoss(percent);
        return answer({});
    }
    if (command == "peers" && argument.isEmpty())
        return answer({}, m_bot.peers());
    if (command == "status" && argument.isEmpty())
        return answer({}, m_bot.status());
    return answer(QStringLiteral("unknown command"));
}

} // namespace merovox::bot
