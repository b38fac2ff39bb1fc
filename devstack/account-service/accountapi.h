#pragma once

#include "store.h"
#include "testcontrols.h"

#include <QJsonObject>
#include <QString>
#include <functional>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace merovox::accountservice {

struct ServiceSettings {
    QString sipPrimary;
    QString sipFailover;
    qint64 tokenLifetimeSeconds = 24 * 3600;
    QString minVersion = QStringLiteral("1.0.0");
    int forceUpdate = 0;
    QString appUrl;
    QByteArray pushToken;
    // The /__admin/ routes of the tests: they show what members sent (passwords included), so a service
    // offers them only when started for tests.
    bool testControls = false;
};

// Asks the PBX to log out the device that holds a member's registration; true when the PBX did.
using LogoutHook = std::function<bool(const Member& member)>;

// The account web API as the softphone speaks it, plus (for tests) the admin endpoint under /__admin/.
class AccountApi {
public:
    AccountApi(Store& store, ServiceSettings settings, LogoutHook logout);
    void install(httplib::Server& server);
    void stop() { m_faults.stop(); }

private:
    struct Answer {
        int status = 200;
        QJsonObject body;
    };
    using Handler = std::function<Answer(const httplib::Request&)>;

    void serve(const httplib::Request& request, httplib::Response& response, const Handler& handler);
    std::optional<Member> authenticated(const httplib::Request& request);

    Answer signIn(const httplib::Request& request);
    Answer listContacts(const httplib::Request& request);
    Answer addContact(const httplib::Request& request);
    Answer updateContact(const httplib::Request& request);
    Answer deleteContact(const httplib::Request& request);
    Answer importContacts(const httplib::Request& request);
    Answer forceLogin(const httplib::Request& request);
    Answer softphoneUpdates(const httplib::Request& request);
    Answer registerPushToken(const httplib::Request& request);

    void installAdmin(httplib::Server& server);

    Store& m_store;
    ServiceSettings m_settings;
    LogoutHook m_logout;
    FaultPlan m_faults;
    RequestLog m_log;
};

} // namespace merovox::accountservice
