#pragma once

#include "store.h"

#include <QJsonValue>
#include <QList>
#include <QUrl>
#include <optional>

namespace merovox::accountservice {

// Logs a member's registered device out of the PBXs through Kamailio's JSON-RPC: for every contact of the
// member's address-of-record it sends a NOTIFY with "Event: check-sync" over the device's own connection,
// then drops the registration so that the next device may register.
class PbxLogout {
public:
    explicit PbxLogout(QList<QUrl> rpcEndpoints);

    // True when at least one PBX answered and every PBX that answered did its part.
    bool operator()(const Member& member) const;

private:
    enum class Outcome { Done, Unreachable, Failed };
    Outcome logOutAt(const QUrl& endpoint, const Member& member) const;
    // The result member of a JSON-RPC answer; none when the PBX could not be reached; an error answer
    // gives an undefined value.
    std::optional<QJsonValue> call(const QUrl& endpoint, const QString& method,
                                   const QJsonArray& params) const;

    QList<QUrl> m_endpoints;
};

} // namespace merovox::accountservice
