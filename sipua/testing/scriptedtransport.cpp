#include "scriptedtransport.h"

#include <sipua/internal/parser.h>

namespace merovox::sipua::testing {

void ScriptedTransport::open(const QUrl& url) {
    m_url = url;
    m_open = false;
    m_openRequested = true;
    ++m_openCount;
}

void ScriptedTransport::close() {
    m_open = false;
    m_openRequested = false;
}

void ScriptedTransport::accept() {
    m_open = true;
    m_openRequested = false;
    emit opened();
}

void ScriptedTransport::refuse() {
    m_openRequested = false;
    emit closed(kCannotOpen);
}

void ScriptedTransport::drop(int code) {
    m_open = false;
    m_openRequested = false;
    emit closed(code);
}

std::optional<SipMessage> ScriptedTransport::takeMessage() {
    while (!m_sent.isEmpty()) {
        // A frame that does not parse is removed and skipped, so nullopt means that no parseable
        // message was left.
        const QByteArray frame = m_sent.takeFirst();
        if (auto message = parseMessage(frame))
            return message;
    }
    return std::nullopt;
}

UserAgent::TransportFactory ScriptedNetwork::factory() {
    return [this](const UaSettings&) {
        auto transport = std::make_unique<ScriptedTransport>();
        // Only a guarded pointer is kept, since the agent owns the transport: current() turns null
        // once that one is deleted, while created() still counts it.
        m_transports.append(transport.get());
        return transport;
    };
}

SipMessage answer(const SipMessage& request, int statusCode, const QList<HeaderField>& extraHeaders) {
    SipMessage response = makeResponse(request, statusCode, "peer-tag");
    for (const HeaderField& field : extraHeaders)
        response.addHeader(field.name, field.value);
    return response;
}

} // namespace merovox::sipua::testing
