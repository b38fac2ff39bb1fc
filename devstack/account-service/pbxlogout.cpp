/*
 * Ends a member's registrations on a list of PBXs through JSON-RPC over HTTP. For each endpoint it
 * looks up the contacts of the address-of-record, notifies each one and then removes the record,
 * and the outcomes are folded into one bool. The lowest layer keeps three cases apart, no answer,
 * an error answer and a result, and the steps above it judge them differently: an error is
 * harmless for the lookup but a failure for the later calls. Nothing is kept between calls except
 * the endpoint list.
 */
#include "pbxlogout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <httplib.h>

namespace merovox::accountservice {

PbxLogout::PbxLogout(QList<QUrl> rpcEndpoints)
    : m_endpoints(std::move(rpcEndpoints)) {}

// Unreachable endpoints are passed over, while a failure ends the loop at once and later endpoints
// are not asked. Done and Unreachable give true, Unreachable alone gives false, and Done followed
// by Failed gives false although the first PBX has already logged the member out.
bool PbxLogout::operator()(const Member& member) const {
    bool answered = false;
    for (const QUrl& endpoint : m_endpoints) {
        const Outcome outcome = logOutAt(endpoint, member);
        if (outcome == Outcome::Failed)
            return false;
        answered = answered || outcome == Outcome::Done;
    }
    return answered;
}

PbxLogout::Outcome PbxLogout::logOutAt(const QUrl& endpoint, const Member& member) const {
    const QString aor = member.sipUsername + QLatin1Char('@') + member.realm;
    const std::optional<QJsonValue> found =
        call(endpoint, QStringLiteral("ul.lookup"), {QStringLiteral("location"), aor});
    if (!found)
        return Outcome::Unreachable;
    // An error answer here means the member holds no registration at this PBX: nothing to log out.
    const QJsonArray contacts = found->toObject().value(QLatin1String("Contacts")).toArray();
    // Each header ends with its own CRLF, as SIP requires. The two-argument arg() fills both
    // places in one pass, so a percent sign in the realm is not taken for another placeholder.
    const QString headers = QStringLiteral("From: <sip:pbx@%1>\r\n"
                                           "To: <sip:%2>\r\n"
                                           "Event: check-sync\r\n"
                                           "Subscription-State: terminated;reason=deactivated\r\n"
                                           "Contact: <sip:pbx@%1>\r\n")
                                .arg(member.realm, aor);
    // The notifications go out before the record is removed. If one fails, the early return leaves
    // the registration in place, so another attempt finds the same contacts again.
    for (const QJsonValue& entry : contacts) {
        const QJsonObject contact = entry.toObject().value(QLatin1String("Contact")).toObject();
        const std::optional<QJsonValue> sent =
            call(endpoint, QStringLiteral("tm.t_uac_start"),
                 {QStringLiteral("NOTIFY"), contact.value(QLatin1String("Address")).toString(),
                  contact.value(QLatin1String("Received")).toString(),
                  contact.value(QLatin1String("Socket")).toString(), headers});
        if (!sent || sent->isUndefined())
            return Outcome::Failed;
    }
    // Without contacts there is no record to remove, and an error answer to ul.rm would turn a
    // member who is already logged out into a failure.
    if (!contacts.isEmpty()) {
        const std::optional<QJsonValue> removed =
            call(endpoint, QStringLiteral("ul.rm"), {QStringLiteral("location"), aor});
        if (!removed || removed->isUndefined())
            return Outcome::Failed;
    }
    std::printf("logged %s out at %s (%lld device(s))\n", qPrintable(aor), qPrintable(endpoint.toString()),
                static_cast<long long>(contacts.size()));
    std::fflush(stdout);
    return Outcome::Done;
}

// Each call opens its own client, so no connection is shared, and the constant id is enough
// because one request has one answer. No HTTP answer within the timeouts gives nullopt. A body
// that is not JSON parses to an empty object and therefore counts as an error answer, whatever the
// HTTP status.
std::optional<QJsonValue> PbxLogout::call(const QUrl& endpoint, const QString& method,
                                          const QJsonArray& params) const {
    httplib::Client client(endpoint.host().toStdString(), endpoint.port(80));
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params},
                              {QStringLiteral("id"), 1}};
    const httplib::Result result =
        client.Post(endpoint.path(QUrl::FullyEncoded).toStdString(),
                    QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    if (!result)
        return std::nullopt;
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    if (!answer.contains(QLatin1String("result")))
        return QJsonValue(QJsonValue::Undefined);
    return answer.value(QLatin1String("result"));
}

} // namespace merovox::accountservice
