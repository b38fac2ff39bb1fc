/*
 * Runs the calling side of the home shell for the user read from the preferences at construction.
 * start() gets the contacts fetched, then, given a user, builds the helpers around the one
 * SipAccount and hands it that user; signOut() drops them once the logout has succeeded. The free
 * functions connect call routing and transfer to process-wide singletons, looked up on every call.
 */
#include "homesession.h"

#include "account/userservice.h"
#include "call/transfersearch.h"
#include "colleaguelinefeed.h"
#include "core/config.h"
#include "core/preferences.h"
#include "core/whenfinished.h"
#include "homecontroller.h"
#include "navigationstate.h"
#include "phone/callcontroller.h"
#include "phone/callrouter.h"
#include "phone/connectionhandler.h"
#include "phone/connectionindicator.h"
#include "phone/networkchoice.h"
#include "phone/reachabilitywatch.h"
#include "phone/sipaccount.h"
#include "windowservice.h"

#include <QPromise>
#include <sipua/call.h>

namespace merovox {
namespace {

CallRoute currentRoute() {
    const QString route = NavigationState::instance().currentRoute();
    if (route == QLatin1String("/HomePage"))
        return CallRoute::HomePage;
    if (route == QLatin1String("/CallScreen"))
        return CallRoute::CallScreen;
    // Anything else lands here, including the empty route that holds until a screen sets one.
    return CallRoute::Other;
}

CallRouterHooks programHooks() {
    CallRouterHooks hooks;
    hooks.route = currentRoute;
    hooks.doNotDisturb = [] { return Preferences::instance().getDND() == true; };
    // Testing for "not false" keeps waiting on when no choice was stored; do-not-disturb above
    // needs a stored true.
    hooks.callWaiting = [] { return Preferences::instance().callWaiting() != false; };
    hooks.sound = [](CallSound sound) {
        RingtonePlayer& player = *HomeController::instance().ringtonePlayer();
        switch (sound) {
        case CallSound::Ringtone:
            player.playRingtone();
            break;
        case CallSound::CallWaitingTone:
            player.playCallWaitingTone();
            break;
        case CallSound::Stop:
            player.stop();
            break;
        case CallSound::None:
            break;
        }
    };
    hooks.raiseWindow = [] { WindowService::instance().show(); };
    hooks.setMissedCall = [] { HomeController::instance().setHaveMissCall(true); };
    hooks.memberId = [] { return Preferences::instance().signedInMember(); };
    hooks.addCall = [](const MyCall& call) { HomeController::instance().addCall(call); };
    return hooks;
}

// The transfer offers the cached contacts, fetching them first when there are none yet.
QFuture<QList<Contact>> contactsForTransfer() {
    HomeController& home = HomeController::instance();
    if (home.contactCount() > 0) {
        QPromise<QList<Contact>> cached;
        cached.start();
        cached.addResult(home.contactList());
        cached.finish();
        return cached.future();
    }
    // A failed refresh skips this continuation and passes its exception on to the caller.
    return home.setContact().then([] { return HomeController::instance().contactList(); });
}

} // namespace

HomeSession::HomeSession(QObject* parent)
    : QObject(parent)
    , m_user(Preferences::instance().getUser()) {}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// forward-declares them.
HomeSession::~HomeSession() = default;

QString HomeSession::fullName() const {
    return m_user ? m_user->full_name.value_or(QString()) : QString();
}

void HomeSession::start() {
    // One contact fetch is made on either path: at once, or when the background sign-in ends,
    // whatever its outcome.
    if (m_freshSignIn || !signInInBackground())
        HomeController::instance().setContact();
    if (!m_user)
        return;
    SipAccount& account = SipAccount::instance();
    m_router = std::make_unique<CallRouter>(account.helper(), CallController::instance(), programHooks());
    connect(m_router.get(), &CallRouter::callScreenRequested, this,
            [this](sipua::Call* call) { emit callScreenRequested(call); });
    connect(m_router.get(), &CallRouter::waitingCallRefused, this, &HomeSession::waitingCallRefused);
    TransferSearch::instance().setContactSource(contactsForTransfer);
    ConnectionIndicator& indicator = ConnectionIndicator::instance();
    m_connection = std::make_unique<ConnectionHandler>(account, indicator);
    // The router and the connection handler are in place before the account gets the user, so that
    // they are there for what follows.
    account.handleSave(*m_user);
    // Kept as a member because the watch is given this object; declared earlier in the class, it
    // is destroyed after the watch.
    m_network = makeNetworkReachability();
    m_reachability = std::make_unique<ReachabilityWatch>(account, indicator, *m_network,
                                                         Config::current().reachabilityHost, *m_user);
    m_reachability->start();
    m_lines = std::make_unique<ColleagueLineFeed>(account.helper(), m_user->username.value_or(QString()));
}

bool HomeSession::signInInBackground() {
    Preferences& preferences = Preferences::instance();
    if (!m_user || !m_user->email || !m_user->password)
        return false;
    // The contacts are fetched with the token the sign-in brings.
    whenFinished(UserService().signIn(*m_user->email, *m_user->password, preferences.remember()), this,
                 [](QFuture<bool>) { HomeController::instance().setContact(); });
    return true;
}

void HomeSession::signOut() {
    whenFinished(UserService().logout(), this, [this](QFuture<void> done) {
        try {
            // The future has finished, so this does not block; it rethrows a logout failure, after
            // which the session keeps running and signedOut is not emitted.
            done.waitForFinished();
        } catch (...) {
            return;
        }
        // Taken down in the reverse of start()'s order and before the stream closes, so that none
        // of them reacts to the closing.
        m_lines.reset();
        m_reachability.reset();
        m_connection.reset();
        m_router.reset();
        SipAccount::instance().closeStream();
        emit signedOut();
    });
}

} // namespace merovox
