#pragma once

#include <QJsonObject>
#include <QString>
#include <botprocess.h>
#include <deskphoneprocess.h>
#include <memory>
#include <pbxprocess.h>
#include <relayprocess.h>
#include <serviceprocess.h>

namespace merovox::testing {

// The local stack of a test, on free loopback ports: the account service, a primary PBX with a plain-SIP
// listener and a media relay for calls between WebSocket and plain-SIP members, (on request) a failover PBX
// on the service's database, and bots and desk phones started on demand. The service hands out both
// WebSocket addresses and logs devices out of every PBX on force login. Everything stops with the object.
class Stack {
public:
    static constexpr auto kRealm = "demo.merovox.test";
    enum class Pbx { Primary, Failover };

    struct Options {
        bool failover = false;
        // An address of this computer the primary PBX's wss:// listener serves besides loopback.
        QString pbxHostAddress = QString();
    };

    bool start(QString* error, Options options);
    bool start(QString* error) { return start(error, Options()); }

    // Signs a member in over the account API; the answer's data object, empty on failure.
    QJsonObject signIn(const QString& email);
    // The force-login request a device makes with its sign-in answer; true when the service says it is done.
    bool forceLogin(const QJsonObject& signIn);

    std::unique_ptr<bot::BotProcess> startBot(const QString& user, const QString& mode, QString* error,
                                              int toneFrequency = 1000, Pbx pbx = Pbx::Primary);
    // A plain-SIP desk phone registered over UDP with the primary PBX, answering by itself with a tone;
    // codecs in baresip's terms ("opus/48000/2,PCMU,PCMA", "G722/16000/1"). It plays what it hears into the sound server's
    // sink "merovox_desk_<user>".
    std::unique_ptr<deskphone::DeskPhoneProcess> startDeskPhone(const QString& user, const QString& displayName,
                                                                int toneFrequency, const QString& codecs,
                                                                QString* error);

    pbx::PbxProcess& pbx(Pbx which = Pbx::Primary) {
        return which == Pbx::Primary ? *m_primary : *m_failover;
    }
    accountservice::AccountServiceProcess& accounts() { return *m_accounts; }
    relay::RelayProcess& relay() { return m_relay; }
    // Whether the member has a live registration at the PBX.
    bool isRegistered(const QString& user, Pbx which = Pbx::Primary);
    static QString password() { return accountservice::AccountServiceProcess::demoPassword(); }

private:
    QJsonObject post(const QString& path, const QList<std::pair<QString, QString>>& form);

    accountservice::AccountServiceProcess
        m_seed; // makes the database the PBXs read before their addresses are known
    relay::RelayProcess m_relay;
    std::unique_ptr<pbx::PbxProcess> m_primary;
    std::unique_ptr<pbx::PbxProcess> m_failover;
    std::unique_ptr<accountservice::AccountServiceProcess> m_accounts;
};

} // namespace merovox::testing
