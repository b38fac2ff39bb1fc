#pragma once

#include <QJsonObject>
#include <QString>
#include <botprocess.h>
#include <memory>
#include <pbxprocess.h>
#include <serviceprocess.h>

namespace merovox::testing {

// The local stack of a test, on free loopback ports: the account service, a primary PBX and (on request) a
// failover PBX on the service's database, and bots started on demand. The service hands out both WebSocket
// addresses and logs devices out of every PBX on force login. Everything stops with the object.
class Stack {
public:
    static constexpr auto kRealm = "demo.merovox.test";
    enum class Pbx { Primary, Failover };

    struct Options {
        bool failover = false;
    };

    bool start(QString* error, Options options);
    bool start(QString* error) { return start(error, Options()); }

    // Signs a member in over the account API; the answer's data object, empty on failure.
    QJsonObject signIn(const QString& email);
    // The force-login request a device makes with its sign-in answer; true when the service says it is done.
    bool forceLogin(const QJsonObject& signIn);

    std::unique_ptr<bot::BotProcess> startBot(const QString& user, const QString& mode, QString* error,
                                              int toneFrequency = 1000, Pbx pbx = Pbx::Primary);

    pbx::PbxProcess& pbx(Pbx which = Pbx::Primary) {
        return which == Pbx::Primary ? *m_primary : *m_failover;
    }
    accountservice::AccountServiceProcess& accounts() { return *m_accounts; }
    // Whether the member has a live registration at the PBX.
    bool isRegistered(const QString& user, Pbx which = Pbx::Primary);
    static QString password() { return accountservice::AccountServiceProcess::demoPassword(); }

private:
    QJsonObject post(const QString& path, const QList<std::pair<QString, QString>>& form);

    accountservice::AccountServiceProcess
        m_seed; // makes the database the PBXs read before their addresses are known
    std::unique_ptr<pbx::PbxProcess> m_primary;
    std::unique_ptr<pbx::PbxProcess> m_failover;
    std::unique_ptr<accountservice::AccountServiceProcess> m_accounts;
};

} // namespace merovox::testing
