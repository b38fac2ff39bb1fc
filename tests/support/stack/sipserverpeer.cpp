#include "sipserverpeer.h"

#include <QTest>
#include <QtWebSockets/QWebSocket>
#include <sipua/internal/nameaddr.h>
#include <sipua/internal/parser.h>
#include <sipua/internal/via.h>

namespace merovox::testing {

namespace sipua = merovox::sipua;

using sipua::SipMessage;

SipServerPeer::SipServerPeer(const std::optional<QSslConfiguration>& tls)
    : m_server(QStringLiteral("merovox-test-peer"),
               tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode) {
    if (tls)
        m_server.setSslConfiguration(*tls);
    m_server.setSupportedSubprotocols({QStringLiteral("sip")});
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        QWebSocket* socket = m_server.nextPendingConnection();
        socket->setParent(this);
        if (m_socket)
            m_socket->deleteLater();
        m_socket = socket;
        connect(socket, &QWebSocket::textMessageReceived, this, &SipServerPeer::onFrame);
    });
}

SipServerPeer::~SipServerPeer() = default;

bool SipServerPeer::listen(const QHostAddress& address) {
    return m_server.listen(address, 0);
}

QUrl SipServerPeer::url() const {
    QUrl url;
    url.setScheme(m_server.secureMode() == QWebSocketServer::SecureMode ? QStringLiteral("wss")
                                                                         : QStringLiteral("ws"));
    url.setHost(m_server.serverAddress().toString());
    url.setPort(m_server.serverPort());
    return url;
}

bool SipServerPeer::waitForRegistration(int timeoutMs) {
    // The contact is not cleared again, so once a REGISTER has been taken this returns true at
    // once.
    return QTest::qWaitFor([this] { return !m_contact.isEmpty(); }, timeoutMs);
}

void SipServerPeer::onFrame(const QString& text) {
    const auto message = sipua::parseMessage(text.toUtf8());
    if (!message)
        return;
    const QByteArray callId = message->callId();
    if (message->isResponse()) {
        m_statuses[callId].append(message->statusCode());
        if (message->statusCode() >= 200 && !m_finals.contains(callId)) {
            m_finals.insert(callId, *message);
            emit finalReceived(*message);
        }
        return;
    }
    m_requests[callId].append(*message);
    if (message->method() == "REGISTER" && !m_registrarRealm.isEmpty() &&
        !message->hasHeader("Authorization")) {
        SipMessage challenge = sipua::makeResponse(*message, 401, "registrar");
        challenge.addHeader("WWW-Authenticate", "Digest realm=\"" + m_registrarRealm +
                                                    "\", nonce=\"registrar-nonce\", qop=\"auth\"");
        send(challenge);
    } else if (message->method() == "REGISTER") {
        const auto contact = sipua::NameAddr::parse(message->header("Contact"));
        const auto to = sipua::NameAddr::parse(message->header("To"));
        SipMessage ok = sipua::makeResponse(*message, 200, "registrar");
        ok.addHeader("Contact", message->header("Contact") + ";expires=300");
        send(ok);
        if (contact && to) {
            m_contact = contact->uri.serialize();
            m_aor = to->uri.serialize();
        }
    } else if (message->method() == "BYE") {
        send(sipua::makeResponse(*message, 200, {}));
    }
    emit requestReceived(*message);
}

SipMessage SipServerPeer::invite(const QByteArray& callId, const QByteArray& sdp) const {
    // The request URI and To come from the registration, so both are empty before one has arrived.
    // Branch and From tag derive from the Call-ID, so distinct Call-IDs give distinct transactions
    // and dialogs.
    SipMessage request = SipMessage::request("INVITE", m_contact);
    request.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bK-" + callId);
    request.addHeader("Max-Forwards", "70");
    request.addHeader("From", "\"Mallory\" <sip:666@evil.test>;tag=t-" + callId);
    request.addHeader("To", '<' + m_aor + '>');
    request.addHeader("Call-ID", callId);
    request.addHeader("CSeq", "1 INVITE");
    request.addHeader("Contact", "<sip:666@127.0.0.1:5060;transport=ws>");
    if (!sdp.isEmpty())
        request.setBody(sdp, "application/sdp");
    return request;
}

SipMessage SipServerPeer::options(const QByteArray& callId) const {
    SipMessage request = SipMessage::request("OPTIONS", m_contact);
    request.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bK-" + callId);
    request.addHeader("Max-Forwards", "70");
    request.addHeader("From", "<sip:666@evil.test>;tag=o-" + callId);
    request.addHeader("To", '<' + m_aor + '>');
    request.addHeader("Call-ID", callId);
    request.addHeader("CSeq", "1 OPTIONS");
    return request;
}

SipMessage SipServerPeer::inDialog(const QByteArray& method, const SipMessage& invite,
                                   const SipMessage& answer) {
    // Requests inside a dialog go to the contact the answer named; the INVITE's own URI stands in
    // when that header does not parse.
    const auto contact = sipua::NameAddr::parse(answer.header("Contact"));
    SipMessage request =
        SipMessage::request(method, contact ? contact->uri.serialize() : invite.requestUri());
    // The ACK of a 2xx is a transaction of its own and needs a new branch: "z9hG4bK-a" becomes
    // "z9hG4bK-a-ack". Any method other than ACK gets the BYE's branch and CSeq.
    const QByteArray branch =
        method == "ACK" ? invite.topViaBranch() + "-ack" : invite.topViaBranch() + "-bye";
    request.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=" + branch);
    request.addHeader("Max-Forwards", "70");
    request.addHeader("From", invite.header("From"));
    // The answer's To carries the tag the agent added, without which the request would not match
    // the dialog.
    request.addHeader("To", answer.header("To"));
    request.addHeader("Call-ID", invite.callId());
    // An ACK repeats the INVITE's number, 1, while the BYE is the next request and takes 2.
    request.addHeader("CSeq", method == "ACK" ? QByteArray("1 ACK") : QByteArray("2 BYE"));
    return request;
}

void SipServerPeer::send(const SipMessage& message) {
    sendFrame(message.serialize());
}

void SipServerPeer::sendFrame(const QByteArray& frame) {
    // With no connection yet, the frame is dropped without a word to the caller.
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(frame));
}

// A final kept from an earlier request with the same Call-ID satisfies the wait at once, so reuse
// needs forget() first. On timeout the result is empty.
std::optional<SipMessage> SipServerPeer::waitForFinal(const QByteArray& callId, int timeoutMs) {
    (void)QTest::qWaitFor([&] { return m_finals.contains(callId); }, timeoutMs);
    return finalResponse(callId);
}

std::optional<SipMessage> SipServerPeer::finalResponse(const QByteArray& callId) const {
    const auto found = m_finals.constFind(callId);
    return found == m_finals.cend() ? std::nullopt : std::optional<SipMessage>(*found);
}

QList<int> SipServerPeer::statuses(const QByteArray& callId) const {
    return m_statuses.value(callId);
}

QList<SipMessage> SipServerPeer::requests(const QByteArray& callId) const {
    return m_requests.value(callId);
}

// The registered contact and address stay, so new requests can still be built without another
// REGISTER.
void SipServerPeer::forget() {
    m_statuses.clear();
    m_finals.clear();
    m_requests.clear();
}

} // namespace merovox::testing
