/*
 * Drives one sign-in from the button press to the PBX's verdict. A press is first judged against
 * the lockout, then sent over the account API; an accepted answer leaves a stored user, with which
 * the SIP account is started, and the registration events that follow decide between success, an
 * error text and the take-over offer. The screen sees this through two pieces of state, the error
 * and the loading flag, whose setters signal only real changes. The lockout start lives in the
 * preferences, while the count of answered attempts lives in this object.
 */
#include "signincontroller.h"

#include "core/config.h"
#include "core/logcategories.h"
#include "core/preferences.h"
#include "core/whenfinished.h"
#include "forcedlogoutcountdown.h"
#include "phone/sipaccount.h"
#include "signinlockout.h"
#include "userservice.h"

#include <QDesktopServices>
#include <sipua/useragent.h>
#include <telephony/qtclock.h>

namespace merovox {
namespace {

// None means that no lockout is known: the decision then cannot be Locked, and the countdown reads
// 00:00.
std::optional<Instant> storedLockoutStart() {
    return parseLocalDateTime(Preferences::instance().timeBlocked());
}

void openInBrowser(const QUrl& url) {
    if (!QDesktopServices::openUrl(url))
        qCDebug(lcAccount).noquote() << "Could not launch" << url.toString();
}

} // namespace

SignInController::SignInController(QObject* parent)
    : SignInController(std::make_unique<telephony::QtClock>(), parent) {}

SignInController::SignInController(telephony::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_lockoutTicks(clock, [this] { return tickLockout(); })
    , m_takeOverRetry(clock) {}

SignInController::SignInController(std::unique_ptr<telephony::QtClock> clock, QObject* parent)
    : SignInController(*clock, parent) {
    // The timers already refer to this clock; moving the pointer leaves the clock where it is. The
    // member is declared before both timers, so it is destroyed after them.
    m_ownClock = std::move(clock);
}

SignInController::~SignInController() = default;

void SignInController::signIn(const QString& email, const QString& password, bool remember) {
    setLoading(true);
    const std::optional<Instant> lockoutStart = storedLockoutStart();
    // The attempt count is looked at before the stored start. After three answers the fourth press
    // stores its time and sets the count back to 0, so a fifth press 30 seconds later is judged by
    // the stored time alone and is Locked. With a start at 12:00:00 a press at 12:02:00 is still
    // locked, one at 12:02:01 is sent.
    switch (SignInLockout::decide(m_answeredAttempts, lockoutStart, currentInstant())) {
    case SignInLockout::Step::StartLockout:
        m_answeredAttempts = 0;
        Preferences::instance().setTimeBlocked(currentInstant());
        setLoading(false);
        return;
    case SignInLockout::Step::Locked:
        m_lockoutTicks.blockedPress();
        setLoading(false);
        return;
    case SignInLockout::Step::Send:
        break;
    }
    hideError();
    // The service object is a temporary and is gone before the answer comes; the future carries
    // the call on.
    whenFinished(UserService().signIn(email, password, remember), this, [this](QFuture<bool> answer) {
        setLoading(false);
        bool accepted = false;
        try {
            accepted = answer.result();
        } catch (...) {
            // No answer (the network): not an attempt, and nothing to show.
            return;
        }
        // Accepted and refused answers both count; only a call that failed with an exception does
        // not.
        ++m_answeredAttempts;
        if (!accepted) {
            showError(QStringLiteral("Wrong Credentials"));
            return;
        }
        const std::optional<User> user = Preferences::instance().getUser();
        if (!user)
            return;
        // The listener has to be in place before the agent starts, or an early registration event
        // would be missed.
        listenToAgent();
        SipAccount::instance().handleSave(*user);
    });
}

void SignInController::signInAfterTakeOver() {
    if (!m_takeOverRetry.isActive())
        m_takeOverRetry.start(kTakeOverDelayMs, [this] { emit takeOverRetryDue(); });
}

void SignInController::forceLogin() {
    whenFinished(UserService().forceLogin(), this, [this](QFuture<bool> answer) {
        bool done = false;
        try {
            done = answer.result();
        } catch (...) {
        }
        emit forceLoginAnswered(done);
    });
}

void SignInController::listenToAgent() {
    // A connection still in place is kept: a second one would handle every event twice. After a
    // 401 or 500 it stays for the next attempt.
    if (m_agentListener)
        return;
    m_agentListener = connect(&SipAccount::instance().helper(), &sipua::UserAgent::registrationEvent, this,
                              &SignInController::onRegistration);
}

void SignInController::onRegistration(const sipua::RegistrationEvent& event) {
    // Un-registrations (of a run this attempt replaced) say nothing about this attempt.
    if (event.kind == sipua::RegistrationEvent::Unregistered)
        return;
    switch (event.statusCode) {
    case 200:
        UserService().sendFcmToken();
        // Later renewals of the registration must not announce the sign-in again. The connection
        // then tests as false, so the next attempt connects anew.
        disconnect(m_agentListener);
        emit registered();
        break;
    case 401:
        showError(QStringLiteral("Login failed, please check your account\u00A0status"));
        break;
    case 500:
        showError(QStringLiteral("You are already logged in from another\u00A0device"));
        emit takeOverOffered();
        break;
    default:
        break;
    }
}

// Returns whether the lockout still runs. The time left is worked out anew from the stored start
// on each tick, so late ticks do not add up: with a start at 12:00:00, a tick at 12:00:45 shows
// 01:15.
bool SignInController::tickLockout() {
    const std::optional<Instant> lockoutStart = storedLockoutStart();
    const QString left =
        lockoutStart ? SignInLockout::countdownText(*lockoutStart, currentInstant()) : QStringLiteral("00:00");
    if (left == QLatin1String("00:00")) {
        hideError();
        return false;
    }
    showError(QStringLiteral("Too many failed attempts, try again in ") + left);
    return true;
}

void SignInController::openPasswordReset() const {
    QUrl url = Config::current().webAppOrigin;
    url.setPath(QStringLiteral("/"));
    // The page is chosen by the fragment, so the address ends in "/#/forgot-password".
    url.setFragment(QStringLiteral("/forgot-password"));
    openInBrowser(url);
}

void SignInController::openRegistration() const {
    QUrl url = Config::current().accountWebsiteOrigin;
    url.setPath(QStringLiteral("/register/"));
    openInBrowser(url);
}

QString SignInController::forcedLogoutText(int secondsLeft) {
    return forcedLogoutCountdownText(secondsLeft);
}

void SignInController::showError(const QString& text) {
    if (m_errorVisible && m_errorText == text)
        return;
    m_errorVisible = true;
    m_errorText = text;
    emit errorChanged();
}

void SignInController::hideError() {
    if (!m_errorVisible && m_errorText.isEmpty())
        return;
    m_errorVisible = false;
    m_errorText.clear();
    emit errorChanged();
}

void SignInController::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit isLoadingChanged();
}

} // namespace merovox
