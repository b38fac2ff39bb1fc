#pragma once

#include <QByteArray>
#include <QMetaType>

namespace merovox::sipua {

struct TransportEvent {
    enum Kind { Connecting, Connected, Disconnected };
    Kind kind = Connecting;
    // For Disconnected: the WebSocket close code, 1002 when an open connection broke with an error, 500 when
    // it could not be opened at all, 0 when the agent closed it itself.
    int code = 0;
};

struct RegistrationEvent {
    enum Kind { Registered, Unregistered, RegistrationFailed };
    Kind kind = Registered;
    // The status of the REGISTER answer behind the event (408 for a request that timed out, 0 when the
    // registration was lost with the connection).
    int statusCode = 0;
    QByteArray reasonPhrase;
};

} // namespace merovox::sipua

Q_DECLARE_METATYPE(merovox::sipua::TransportEvent)
Q_DECLARE_METATYPE(merovox::sipua::RegistrationEvent)
