/*
 * Keeps one event subscription alive: it sends the first SUBSCRIBE, refreshes it ahead of expiry,
 * passes NOTIFY bodies to listeners and subscribes anew when the notifier ends it. A NOTIFY may
 * overtake the answer to the SUBSCRIBE, so either can create the dialog. Restarts, retries and
 * lost connections raise a shared generation number, so that answers to earlier requests are
 * dropped. The timer leads back into refresh() or subscribe(), and both check the state before
 * sending.
 */
#include "subscription.h"

#include "headerparams.h"
#include "headertext.h"
#include "logging.h"
#include "servertransaction.h"
#include "tokens.h"
#include "transactionlayer.h"

namespace merovox::sipua {

namespace {

using State = Subscription::State;

// Unsubscribing leads only to Idle, so a late answer or NOTIFY cannot revive a subscription being
// ended. Failed is left only through a new subscribe().
bool isAllowed(State from, State to) {
    switch (from) {
    case State::Idle:
        return to == State::Subscribing;
    case State::Subscribing:
    case State::Pending:
    case State::Active:
        return to != State::Subscribing;
    case State::Unsubscribing:
        return to == State::Idle;
    case State::Failed:
        return to == State::Subscribing;
    }
    return false;
}

// The media type of a Content-Type value, lower case, without parameters.
QByteArray mediaType(QByteArrayView value) {
    // "Text/Plain; charset=utf-8" gives "text/plain".
    const qsizetype semicolon = value.indexOf(';');
    return (semicolon < 0 ? value : value.first(semicolon)).trimmed().toByteArray().toLower();
}

struct SubscriptionStateValue {
    QByteArray state; // "active", "pending", "terminated" or an extension
    HeaderParams params;
};

// "Active;expires=600" gives the state "active" and the parameter expires; a value without a state
// gives nothing, which receiveNotify() answers with 400.
std::optional<SubscriptionStateValue> readSubscriptionState(QByteArrayView value) {
    const qsizetype semicolon = value.indexOf(';');
    SubscriptionStateValue result;
    result.state = (semicolon < 0 ? value : value.first(semicolon)).trimmed().toByteArray().toLower();
    if (result.state.isEmpty())
        return std::nullopt;
    if (semicolon >= 0)
        result.params = HeaderParams::parse(value.sliced(semicolon + 1));
    return result;
}

} // namespace

// The realm check captures identity by reference, so identity must outlive this object.
Subscription::Subscription(TransactionLayer& transactions, Clock& clock, LocalIdentity& identity,
                           SipUri resource, EventPackage package, QObject* parent)
    : QObject(parent)
    , m_transactions(transactions)
    , m_clock(clock)
    , m_identity(identity)
    , m_resource(std::move(resource))
    , m_package(std::move(package))
    // Only our own realms get the password's response (the registrar's, or the account's domain).
    , m_authenticator(identity.authorizationUser, identity.password, {},
                      [&identity](const QByteArray& realm) { return identity.isOwnRealm(realm); })
    , m_timer(clock) {}

Subscription::~Subscription() = default;

// A refused change is only logged: the state stays, no signal goes out and the caller is not told.
// The new state is stored before the signal, so listeners already see it.
void Subscription::setState(State state) {
    if (state == m_state)
        return;
    if (!isAllowed(m_state, state)) {
        qCCritical(lcSipua) << "subscription to" << m_resource.serialize() << "refused the change from" << m_state
                            << "to" << state;
        return;
    }
    qCDebug(lcSipua) << "subscription to" << m_resource.serialize() << m_state << "->" << state;
    m_state = state;
    emit stateChanged(state);
}

void Subscription::subscribe() {
    if (m_state != State::Idle && m_state != State::Failed)
        return;
    m_timer.stop();
    // From here on, answers to requests of an earlier attempt are ignored.
    ++*m_generation;
    m_dialog.reset();
    m_callId = newCallId();
    m_localTag = newTag();
    m_cseq = 0;
    m_retriedWithMinExpires = false;
    m_unsubscribeWhenAnswered = false;
    // restart() measures the subscription's age from this moment, so the wait for the first answer
    // counts too.
    m_startedAt = m_clock.now();
    setState(State::Subscribing);
    emit restarted();
    sendInitial();
}

// Does nothing in other states, so a timer that fires while unsubscribing sends no request.
void Subscription::refresh() {
    if (m_state == State::Active || m_state == State::Pending)
        sendInDialog(m_expires);
}

// Returns true while an un-subscription is under way, false when there is nothing to undo. In Idle
// and Failed it still stops the timer, which cancels a retry set by retryLater().
bool Subscription::unsubscribe() {
    switch (m_state) {
    case State::Subscribing:
        // The request with expiry 0 needs a dialog, so it waits until onSuccess() has the answer.
        m_unsubscribeWhenAnswered = true;
        setState(State::Unsubscribing);
        return true;
    case State::Pending:
    case State::Active:
        m_timer.stop();
        setState(State::Unsubscribing);
        sendInDialog(0);
        return true;
    case State::Idle:
    case State::Failed:
        m_timer.stop();
        return false;
    case State::Unsubscribing:
        return true;
    }
    return false;
}

// Sends nothing and plans no retry: the next attempt needs a call to subscribe(). Failed is kept,
// as losing the connection does not undo a refusal.
void Subscription::connectionLost() {
    m_timer.stop();
    ++*m_generation;
    m_dialog.reset();
    m_callId.clear();
    if (m_state != State::Failed)
        setState(State::Idle);
}

// Also used to repeat the request after a challenge or a 423: Call-ID and From tag stay the same,
// and the CSeq goes up by one.
void Subscription::sendInitial() {
    const QByteArray resource = m_resource.serialize();
    SipMessage request = SipMessage::request("SUBSCRIBE", resource);
    request.addHeader("Max-Forwards", "70");
    request.addHeader("To", '<' + resource + '>');
    request.addHeader("From", m_identity.localAddress().serialize() + ";tag=" + m_localTag);
    request.addHeader("Call-ID", m_callId);
    request.addHeader("CSeq", QByteArray::number(++m_cseq) + " SUBSCRIBE");
    // Kept for receiveNotify(), which builds the dialog from it when a NOTIFY comes before the
    // answer.
    m_initialRequest = request;
    send(std::move(request), m_expires);
}

// Needs m_dialog to be set; Active and Pending are entered only once it is.
void Subscription::sendInDialog(int expires) {
    send(m_dialog->makeRequest("SUBSCRIBE"), expires);
}

void Subscription::send(SipMessage request, int expires) {
    request.addHeader("Contact", m_identity.contactHeader());
    request.addHeader("Event", m_package.event);
    request.addHeader("Accept", m_package.accept);
    request.addHeader("Expires", QByteArray::number(expires));
    request.addHeader("User-Agent", m_identity.userAgent);
    m_authenticator.authorize(request);
    // The weak pointer expires with this object and the number changes when the subscription is
    // abandoned; the callback touches `this` only after checking both.
    const std::weak_ptr<int> generation = m_generation;
    const int expected = *m_generation;
    // A copy stays with the callback, since the request itself is moved away and onSuccess() needs
    // it to create the dialog.
    const SipMessage sent = request;
    m_transactions.sendRequest(std::move(request),
                               [this, generation, expected, sent, expires](const SipMessage& response) {
                                   const auto alive = generation.lock();
                                   if (alive && *alive == expected)
                                       onResponse(sent, response, expires);
                               });
}

void Subscription::onResponse(const SipMessage& request, const SipMessage& response, int expires) {
    const int status = response.statusCode();
    if (status < 200)
        return;
    // Repeats the request the way it was first sent, within the dialog if there is one by now.
    if ((status == 401 || status == 407) && m_authenticator.takeChallenge(response)) {
        m_dialog ? sendInDialog(expires) : sendInitial();
        return;
    }
    // Tried once per subscribe(), so a notifier that keeps raising its minimum causes no loop. A
    // minimum of 90 after asking for 60, if within the limit, is stored in m_expires, and later
    // refreshes ask for 90 too.
    if (status == 423 && expires > 0 && !m_retriedWithMinExpires) {
        const int minExpires = parseNumber(response.header("Min-Expires")).value_or(0);
        if (minExpires > expires && minExpires <= kMaxRetrySeconds) {
            m_retriedWithMinExpires = true;
            m_expires = minExpires;
            m_dialog ? sendInDialog(minExpires) : sendInitial();
            return;
        }
    }
    m_authenticator.requestSucceeded();
    if (status < 300)
        onSuccess(request, response, expires);
    else
        onFailure(response, expires);
}

void Subscription::onSuccess(const SipMessage& request, const SipMessage& response, int expires) {
    // The dialog may already exist from an early NOTIFY or an earlier answer; then only its remote
    // target changes.
    if (!m_dialog)
        m_dialog = Dialog::asCaller(request, response);
    else
        m_dialog->updateRemoteTarget(response);
    if (expires == 0) {
        // Done; the notifier's last NOTIFY still finds the dialog and is answered.
        m_timer.stop();
        setState(State::Idle);
        return;
    }
    // unsubscribe() was called before this answer; the state stays Unsubscribing until the request
    // with expiry 0 is answered or a NOTIFY reports the end.
    if (m_unsubscribeWhenAnswered) {
        m_unsubscribeWhenAnswered = false;
        sendInDialog(0);
        return;
    }
    // Only Subscribing moves on, so a success answer does not turn a Pending set by a NOTIFY into
    // Active.
    if (m_state == State::Subscribing)
        setState(State::Active);
    // The notifier may grant less than we asked for, never more.
    const int granted = qMin(parseNumber(response.header("Expires")).value_or(expires), expires);
    // Asked for 3600, a grant of 1800 counts as 1800 and one of 7200 as 3600; zero or less means
    // there is nothing to refresh, so a new attempt is planned.
    if (granted <= 0) {
        retryLater(kRetrySeconds);
        return;
    }
    startRefreshTimer(granted);
}

void Subscription::onFailure(const SipMessage& response, int expires) {
    const int status = response.statusCode();
    // When ending the subscription, a failure counts as done as well.
    if (expires == 0 || m_state == State::Unsubscribing) {
        m_timer.stop();
        setState(State::Idle);
        return;
    }
    // A missing Retry-After gives the default wait, 0 becomes 1 second, and larger values are
    // capped.
    const int retryAfter = qBound(1, parseNumber(response.header("Retry-After")).value_or(kRetrySeconds),
                                  kMaxRetrySeconds);
    if (m_dialog && status == 481) {
        // The notifier no longer knows the subscription we refreshed.
        restart();
        return;
    }
    // With a dialog, every failure other than 481 is retried. Without one, a 403 or 404 ends in
    // Failed, while 408, 480 and 5xx are tried again.
    const bool transient = m_dialog || status == 408 || status == 480 || (status >= 500 && status < 600);
    if (transient) {
        qCDebug(lcSipua) << "SUBSCRIBE to" << m_resource.serialize() << "failed with" << status
                         << "- trying again in" << retryAfter << "s";
        retryLater(retryAfter);
        return;
    }
    qCDebug(lcSipua) << "SUBSCRIBE to" << m_resource.serialize() << "refused with" << status;
    m_timer.stop();
    m_dialog.reset();
    setState(State::Failed);
}

// Short expiries are refreshed at half time, since subtracting the margin would leave little or
// nothing. With a margin of 5 s, 60 gives 55, 8 gives 4 and 1 gives 1.
void Subscription::startRefreshTimer(int expires) {
    const qint64 delay = expires > 2 * kRefreshMarginSeconds ? expires - kRefreshMarginSeconds
                                                              : qMax(1, expires / 2);
    m_timer.start(delay * 1000, [this] { refresh(); });
}

// Drops the dialog and plans a fresh subscribe(). The state must be Idle by then, or subscribe()
// would return without sending.
void Subscription::retryLater(int seconds) {
    ++*m_generation;
    m_dialog.reset();
    m_callId.clear();
    setState(State::Idle);
    m_timer.start(qint64(seconds) * 1000, [this] { subscribe(); });
}

void Subscription::restart() {
    // A subscription that lasted a while is renewed at once; one ended as soon as it began waits, so that a
    // notifier ending every subscription does not get a new one in a loop.
    if (m_clock.now() - m_startedAt < qint64(kRetrySeconds) * 1000) {
        retryLater(kRetrySeconds);
        return;
    }
    ++*m_generation;
    m_dialog.reset();
    m_callId.clear();
    setState(State::Idle);
    subscribe();
}

// Our tag is the To tag here because the notifier sends the request. An emptied m_callId matches
// nothing, so NOTIFYs for an abandoned subscription are not taken.
bool Subscription::matches(const SipMessage& notify) const {
    if (m_callId.isEmpty() || notify.callId() != m_callId || notify.toTag() != m_localTag)
        return false;
    return eventPackage(notify.header("Event")).compare(m_package.event, Qt::CaseInsensitive) == 0;
}

// Returns false only when the NOTIFY belongs to another subscription; otherwise it has been
// answered here, even if with an error.
bool Subscription::receiveNotify(const std::shared_ptr<ServerTransaction>& transaction) {
    const SipMessage& notify = transaction->request();
    if (!matches(notify))
        return false;
    const auto subscriptionState = readSubscriptionState(notify.header("Subscription-State"));
    if (!subscriptionState) {
        transaction->respond(400, "Missing Subscription-State");
        return true;
    }
    if (!m_dialog) {
        // Only a SUBSCRIBE still awaiting its answer, or one being ended, can get a dialog from a
        // NOTIFY.
        if (m_state != State::Subscribing && m_state != State::Unsubscribing) {
            transaction->respond(481);
            return true;
        }
        m_dialog = Dialog::asSubscriber(m_initialRequest, notify);
    } else if (!m_dialog->matchesRequest(notify)) {
        // A second notifier (a forked SUBSCRIBE): one dialog is enough.
        transaction->respond(481);
        return true;
    } else if (!m_dialog->acceptRemoteCseq(notify.cseq())) {
        // Refused before the remote target or the state is touched.
        transaction->respond(500, "Out of Order");
        return true;
    } else {
        m_dialog->updateRemoteTarget(notify);
    }
    // Answered before listeners run, so the response does not depend on what they do to this
    // object.
    transaction->respond(200);
    // The last words of a subscription we ended ourselves.
    if (m_state == State::Idle)
        return true;

    const std::weak_ptr<int> generation = m_generation;
    const int expected = *m_generation;
    // The received type is lower-cased but m_package.accept is not, so a package must name its
    // type in lower case without parameters. An empty body is passed on whatever its type; a body
    // of another type is dropped, yet its state still counts.
    if (notify.body().isEmpty() || mediaType(notify.header("Content-Type")) == m_package.accept)
        emit notified(notify.body());
    // A listener may have ended or restarted the subscription.
    const auto alive = generation.lock();
    if (!alive || *alive != expected)
        return true;

    const QByteArray& state = subscriptionState->state;
    const auto expires = parseNumber(subscriptionState->params.value("expires"));
    if (state == "terminated") {
        handleTermination(subscriptionState->params.value("reason").toLower(),
                          parseNumber(subscriptionState->params.value("retry-after")));
        return true;
    }
    // An "active" or "pending" sent before the notifier saw our request must not bring the
    // subscription back.
    if (m_state == State::Unsubscribing)
        return true;
    if (state == "active")
        setState(State::Active);
    else if (state == "pending")
        setState(State::Pending);
    // A shorter time left moves the refresh forward: with 3600 asked for, "expires=600" restarts
    // the timer from 600. An equal or longer one leaves the timer as it is.
    if (expires && *expires > 0 && *expires < m_expires)
        startRefreshTimer(*expires);
    return true;
}

void Subscription::handleTermination(const QByteArray& reason, std::optional<int> retryAfter) {
    m_timer.stop();
    // We wanted the end, so the reason does not matter; raising the generation drops the answer
    // still due for our own request.
    if (m_state == State::Unsubscribing) {
        ++*m_generation;
        m_dialog.reset();
        m_callId.clear();
        setState(State::Idle);
        return;
    }
    // These reasons rule out another automatic attempt, so no timer is started.
    if (reason == "rejected" || reason == "noresource" || reason == "invariant") {
        ++*m_generation;
        m_dialog.reset();
        m_callId.clear();
        setState(State::Failed);
        return;
    }
    // A retry-after makes us wait even with another reason, such as "deactivated"; a value of 0
    // becomes 1 second.
    if (retryAfter || reason == "probation" || reason == "giveup") {
        retryLater(qBound(1, retryAfter.value_or(kRetrySeconds), kMaxRetrySeconds));
        return;
    }
    // Deactivated, timed out, or no reason: subscribe again.
    restart();
}

} // namespace merovox::sipua
