#include "homesession.h"

#include "account/userservice.h"
#include "core/config.h"
#include "core/initsharedpreferences.h"
#include "core/whenfinished.h"
#include "homecontroller.h"
#include "phone/connectionhandler.h"
#include "phone/connectionindicator.h"
#include "phone/networkchoice.h"
#include "phone/reachabilitywatch.h"
#include "phone/sipaccount.h"

namespace merovox {

HomeSession::HomeSession(QObject* parent)
    : QObject(parent)
    , m_user(InitSharedPreferences::init().getUser()) {}

HomeSession::~HomeSession() = default;

QString HomeSession::fullName() const {
    return m_user ? m_user->full_name.value_or(QString()) : QString();
}

void HomeSession::start() {
    signInInBackground();
    HomeController::instance().setContact();
    if (!m_user)
        return;
    SipAccount& account = SipAccount::instance();
    ConnectionIndicator& indicator = ConnectionIndicator::instance();
    m_connection = std::make_unique<ConnectionHandler>(account, indicator, *m_user);
    account.handleSave(*m_user);
    m_network = makeNetworkReachability();
    m_reachability = std::make_unique<ReachabilityWatch>(account, indicator, *m_network,
                                                         Config::current().reachabilityHost, *m_user);
    m_reachability->start();
}

void HomeSession::signInInBackground() {
    InitSharedPreferences& preferences = InitSharedPreferences::init();
    if (!m_user || !m_user->email || !m_user->password)
        return;
    whenFinished(UserService().singIn(*m_user->email, *m_user->password, preferences.remember()), this,
                 [](QFuture<bool>) { HomeController::instance().setContact(); });
}

void HomeSession::signOut() {
    whenFinished(UserService().logout(), this, [this](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            return;
        }
        m_reachability.reset();
        m_connection.reset();
        SipAccount::instance().closeStream();
        emit signedOut();
    });
}

} // namespace merovox
