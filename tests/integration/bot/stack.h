#pragma once

#include <QJsonObject>
#include <QString>
#include <bot_process.h>
#include <memory>
#include <pbx_process.h>
#include <service_process.h>

// The local stack of a test: the account service handing out the PBX's WebSocket address, the PBX on the
// service's database, and bots started on demand. Everything stops with the object.
class Stack {
public:
    static constexpr auto kRealm = "demo.merovox.test";

    bool start(QString* error);

    // Signs a member in over the account API; the answer's data object, empty on failure.
    QJsonObject signIn(const QString& email);
    std::unique_ptr<BotProcess> startBot(const QString& user, const QString& mode, QString* error,
                                         int toneFrequency = 1000);

    PbxProcess& pbx() { return *m_pbx; }
    static QString password() { return AccountServiceProcess::demoPassword(); }

private:
    AccountServiceProcess m_seed; // makes the database the PBX reads before the PBX's address is known
    std::unique_ptr<PbxProcess> m_pbx;
    std::unique_ptr<AccountServiceProcess> m_accounts;
};
