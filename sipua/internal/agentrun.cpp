/*
 * Runs one session of the agent from begin() to finished(): a single connection with the
 * transactions, registration, line subscriptions and calls on top of it. Received messages go to
 * the transaction layer, which hands back requests, ACKs and stray 2xx answers to be routed to a
 * call, the line watch or a listener. Transport events drive registration and recovery. stop()
 * sets m_stopping, which turns new calls away, and the end comes through finish(), when no client
 * transaction is pending, the connection is gone or the deadline passes.
 */
#include "agentrun.h"

#include "dialog.h"
#include "headertext.h"
#include "logging.h"
#include "replaces.h"
#include "targeturi.h"
#include "tokens.h"

#include <algorithm>

namespace merovox::sipua {

namespace {

// Leaves two fields open: the contact's host is set in the constructor from the connection, and
// the address of record in begin(), once it has parsed. The contact's user is random, so it
// differs from run to run.
LocalIdentity identityFrom(const UaSettings& settings, const QByteArray& instanceId) {
    LocalIdentity identity;
    identity.displayName = settings.displayName;
    identity.userAgent = settings.userAgent.toUtf8();
    identity.instanceId = instanceId;
    identity.authorizationUser = settings.authorizationUser.toUtf8();
    identity.password = settings.password.toUtf8();
    identity.contact.user = randomToken(8);
    identity.contact.params.set("transport", "ws");
    return identity;
}

} // namespace

AgentRun::AgentRun(const UaSettings& settings, const QByteArray& instanceId,
                   std::unique_ptr<Transport> transport, Clock& clock, ReconnectBackoff backoff,
                   SipConnection::ReceiveHook hook, MediaFactory* media, QObject* callOwner, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_settings(settings)
    , m_identity(identityFrom(settings, instanceId))
    , m_connection(std::move(transport), clock, std::move(backoff))
    , m_transactions(m_connection, clock)
    , m_registrator(m_transactions, clock, m_identity, settings.registerExpires)
    , m_lineWatch(m_transactions, clock, m_identity)
    , m_media(media)
    , m_callOwner(callOwner)
    , m_recovery(clock, {[this] { m_connection.reconnectNow(); }, [this] { return establishedCalls(); }})
    , m_addressCheck(clock)
    , m_stopDeadline(clock) {
    // Without a media factory there is no call context: new incoming INVITEs get 488 and
    // placeCall() returns null, while registration and line watching do not depend on it.
    if (m_media)
        m_callContext.emplace(CallContext{m_transactions, clock, m_identity, *m_media, settings.dtmfMode});
    m_identity.contact.host = m_connection.viaHost();

    m_connection.setReceiveHook(std::move(hook));
    connect(&m_connection, &SipConnection::transportEvent, this, &AgentRun::onTransportEvent);
    connect(&m_connection, &SipConnection::messageReceived, this, &AgentRun::onMessage);
    connect(&m_transactions, &TransactionLayer::requestReceived, this, &AgentRun::onRequest);
    connect(&m_transactions, &TransactionLayer::ackReceived, this, &AgentRun::onAck);
    connect(&m_transactions, &TransactionLayer::strayInviteSuccess, this, &AgentRun::onStraySuccess);
    connect(&m_lineWatch, &LineWatch::lineStateChanged, this, &AgentRun::lineStateChanged);
    connect(&m_registrator, &Registrator::registrationEvent, this, [this](const RegistrationEvent& event) {
        emit registrationEvent(event);
        if (event.kind == RegistrationEvent::Registered && !m_stopping)
            m_lineWatch.resume();
        // A registration that completes while stopping is undone before the connection closes.
        if (m_stopping && event.kind == RegistrationEvent::Registered)
            m_registrator.unregister();
    });
}

bool AgentRun::begin() {
    const auto aor = SipUri::parse("sip:" + m_settings.uri.toUtf8());
    if (!aor || aor->user.isEmpty()) {
        qCDebug(lcSipua).noquote() << "cannot start: the SIP URI" << m_settings.uri << "is not valid";
        return false;
    }
    m_identity.aor = *aor;
    if (!m_connection.open(m_settings.webSocketUrl)) {
        qCDebug(lcSipua).noquote() << "cannot start:" << SipConnection::refusal(m_settings.webSocketUrl);
        return false;
    }
    return true;
}

void AgentRun::stop() {
    if (m_stopping)
        return;
    // Set before the calls end, so whatever their ending sets off already sees the run as
    // stopping. The loop below walks a copy, as a call that terminates is removed from m_calls,
    // and the QPointers guard against one deleted meanwhile.
    m_stopping = true;
    // Every live call ends first (480, CANCEL or BYE), then the registration goes.
    for (const QPointer<Call>& call : QList<QPointer<Call>>(m_calls))
        if (call)
            call->endForStop();
    m_calls.clear();
    m_addressCheck.stop();
    // Without a connection no answer can come, so there is nothing to wait for.
    if (!m_connection.isConnected()) {
        finish();
        return;
    }
    m_lineWatch.unsubscribeAll();
    m_registrator.unregister();
    // An unanswered request must not hold up the stop: the deadline finishes it regardless.
    // finishWhenIdle() covers the opposite case, where nothing is pending and no further message
    // may come to trigger the end.
    m_stopDeadline.start(kStopGraceMs, [this] { finish(); });
    finishWhenIdle();
}

void AgentRun::onTransportEvent(const TransportEvent& event) {
    emit transportEvent(event);
    switch (event.kind) {
    case TransportEvent::Connecting:
        break;
    case TransportEvent::Connected:
        if (!m_stopping) {
            // The notifiers send to the connection a subscription was made on: a new one needs new ones,
            // made once registered.
            m_lineWatch.connectionLost();
            m_registrator.registerNow();
            // The calls' re-INVITEs need no registration: they follow the dialog's route.
            m_recovery.connected();
        }
        break;
    case TransportEvent::Disconnected:
        m_connectionAddress.clear();
        // Requests sent on the lost connection will get no answer, so they are failed now. Further
        // down, only a break with an error is passed on to the recovery.
        m_transactions.failPendingClientTransactions();
        m_lineWatch.connectionLost();
        m_registrator.connectionLost();
        if (m_stopping)
            finish();
        else if (event.code == Transport::kBrokenWithError)
            m_recovery.connectionBroke();
        break;
    }
}

void AgentRun::onMessage(const SipMessage& message) {
    m_transactions.receive(message);
    if (m_stopping)
        finishWhenIdle();
}

void AgentRun::onRequest(const std::shared_ptr<ServerTransaction>& transaction) {
    const SipMessage& request = transaction->request();
    const QByteArray& method = request.method();
    // A to-tag places the request in an existing dialog. Line subscriptions have dialogs too, so a
    // NOTIFY is offered to them first; what neither they nor a call recognises gets 481.
    if (!request.toTag().isEmpty()) {
        if (method == "NOTIFY" && m_lineWatch.receiveNotify(transaction))
            return;
        if (Call* call = findCall([&](Call* candidate) { return candidate->matchesRequest(request); }))
            call->receiveRequest(transaction);
        else
            transaction->respond(481);
        return;
    }
    if (method == "INVITE") {
        if (!m_callContext || m_stopping) {
            transaction->respond(m_stopping ? 480 : 488);
            return;
        }
        // Comes before the limit below: a replacing INVITE takes over an existing call instead of
        // adding one, so a full line does not refuse it.
        if (request.hasHeader("Replaces")) {
            receiveReplacingInvite(transaction);
            return;
        }
        // Counts the calls already there: with a limit of 2, the third INVITE gets 486.
        if (liveCalls() >= m_settings.maxLiveCalls) {
            transaction->respond(486);
            return;
        }
        Call* call = Call::receiveCall(*m_callContext, transaction, m_callOwner);
        // Adopted before it starts, so that callCreated is out and terminated is connected before
        // the call does anything that could end it.
        adopt(call);
        call->startIncoming();
    } else if (method == "OPTIONS") {
        SipMessage response = transaction->makeResponse(200);
        response.addHeader("Allow", kAllowedMethods.toByteArray());
        response.addHeader("Accept", "application/sdp");
        transaction->respond(std::move(response));
    } else if (method == "NOTIFY") {
        receiveNotify(transaction);
    } else if (method == "MESSAGE") {
        transaction->respond(200);
        emit requestReceived(request);
    } else if (method == "BYE" || method == "INFO" || method == "UPDATE" || method == "REFER") {
        transaction->respond(481);
    } else {
        SipMessage response = transaction->makeResponse(405);
        response.addHeader("Allow", kAllowedMethods.toByteArray());
        transaction->respond(std::move(response));
    }
}

void AgentRun::receiveReplacingInvite(const std::shared_ptr<ServerTransaction>& transaction) {
    const QList<QByteArray> values = transaction->request().headerValues("Replaces");
    const auto replaces = values.size() == 1 ? Replaces::parse(values.first()) : std::nullopt;
    if (!replaces) {
        transaction->respond(400);
        return;
    }
    // The tags are matched as if they came in a request of the replaced dialog's far end (RFC 3891
    // section 3): the to-tag is ours.
    const DialogId named{replaces->callId, replaces->toTag, replaces->fromTag};
    Call* call = findCall(
        [&](Call* candidate) { return candidate->m_dialog && candidate->m_dialog->id() == named; });
    if (!call) {
        // A dialog that existed and ended is declined with 603, an unknown one gets 481. The
        // dialog a call gave up when it was itself replaced counts as ended too.
        const bool ended = m_endedDialogs.contains(named) || findCall([&](Call* candidate) {
                               return candidate->m_replacedDialog && candidate->m_replacedDialog->id() == named;
                           });
        transaction->respond(ended ? 603 : 481);
        return;
    }
    if (const int refusal = call->replacementRefusal(replaces->earlyOnly)) {
        transaction->respond(refusal);
        return;
    }
    call->replaceWith(transaction);
}

void AgentRun::receiveNotify(const std::shared_ptr<ServerTransaction>& transaction) {
    const SipMessage& request = transaction->request();
    const QByteArray package = eventPackage(request.header("Event"));
    if (package.isEmpty() || !m_settings.acceptedEventPackages.contains(package)) {
        transaction->respond(489);
        return;
    }
    transaction->respond(200);
    emit notifyReceived(package, request);
}

// Entries can be null, when the call object was deleted, or ended but not yet removed; neither
// uses up the limit.
int AgentRun::liveCalls() const {
    return int(std::count_if(m_calls.cbegin(), m_calls.cend(), [](const QPointer<Call>& call) {
        return call && !call->isEnded();
    }));
}

Call* AgentRun::placeCall(const QString& target, const MediaStreamPtr& localStream, const CallOptions& options,
                          bool transfer) {
    if (!m_callContext || m_stopping)
        return nullptr;
    auto uri = targetUri(target, m_identity.aor);
    // Headers carried in the target URI survive for a transfer alone; a plain call is placed
    // without them. The live-call limit is not applied to calls placed here.
    if (uri && !transfer)
        uri->headers.clear();
    if (!uri) {
        qCDebug(lcSipua).noquote() << "cannot call" << target << "- not a number or SIP URI";
        return nullptr;
    }
    Call* call = Call::placeCall(*m_callContext, *uri, localStream, options, m_callOwner);
    adopt(call);
    call->startOutgoing();
    return call;
}

void AgentRun::pathChanged() {
    if (!m_stopping)
        m_recovery.pathChanged();
}

QList<Call*> AgentRun::establishedCalls() const {
    QList<Call*> calls;
    for (const QPointer<Call>& call : m_calls)
        if (call && call->isEstablished())
            calls.append(call);
    return calls;
}

// Each check arms the next one, and the chain stops when no call is live; adopt() starts it again.
// Without an address source there is no watching.
void AgentRun::watchAddress() {
    if (!m_addressCheck.isActive() && m_localAddresses && !m_stopping)
        m_addressCheck.start(kAddressCheckMs, [this] { checkAddress(); });
}

void AgentRun::checkAddress() {
    if (liveCalls() == 0)
        return; // the next call starts watching again
    // The last known address is kept when the connection cannot name one, so its disappearance is
    // still noticed.
    if (const QHostAddress current = m_connection.localAddress(); !current.isNull())
        m_connectionAddress = current;
    if (!m_connectionAddress.isNull() && !m_connectionAddress.isLoopback()) {
        const QList<QHostAddress> addresses = m_localAddresses();
        // The tolerant comparison treats an IPv4 address and its IPv6-mapped form as equal; a
        // strict one could report a present address as gone.
        const bool present = std::any_of(addresses.cbegin(), addresses.cend(), [this](const QHostAddress& a) {
            return a.isEqual(m_connectionAddress, QHostAddress::TolerantConversion);
        });
        if (!present) {
            qCDebug(lcSipua).noquote() << "the address" << m_connectionAddress.toString()
                                       << "under the connection has gone";
            // Cleared so that one loss is not reported at every check, unless the connection goes
            // on naming the address.
            m_connectionAddress.clear();
            m_recovery.pathChanged();
        }
    }
    watchAddress();
}

void AgentRun::adopt(Call* call) {
    m_calls.append(call);
    connect(call, &Call::mediaPathLost, this, [this, call] { m_recovery.mediaPathLost(call); });
    watchAddress();
    connect(call, &Call::terminated, this, [this, call] {
        // Dialog ids outlive the call here so that a late INVITE with Replaces can be told 603
        // instead of 481. A call may have none, one or two; beyond kRememberedEndedDialogs the
        // oldest are dropped.
        m_calls.removeAll(call);
        for (const Dialog* dialog : {call->m_replacedDialog.get(), call->m_dialog.get()})
            if (dialog)
                m_endedDialogs.append(dialog->id());
        while (m_endedDialogs.size() > kRememberedEndedDialogs)
            m_endedDialogs.removeFirst();
    });
    emit callCreated(call);
}

Call* AgentRun::findCall(const std::function<bool(Call*)>& predicate) const {
    for (const QPointer<Call>& call : m_calls)
        if (call && predicate(call))
            return call;
    return nullptr;
}

void AgentRun::onAck(const SipMessage& ack) {
    if (Call* call = findCall([&](Call* candidate) { return candidate->matchesRequest(ack); }))
        call->receiveAck(ack);
}

void AgentRun::onStraySuccess(const SipMessage& response) {
    // Matched by Call-ID alone: the response may carry a to-tag other than that of the call's
    // dialog, as when a forked INVITE is answered twice.
    if (Call* call = findCall(
            [&](Call* candidate) { return candidate->initialRequest().callId() == response.callId(); }))
        call->receiveStraySuccess(response);
}

void AgentRun::finishWhenIdle() {
    if (m_stopping && m_transactions.pendingClientTransactions() == 0)
        finish();
}

void AgentRun::finish() {
    if (m_finished)
        return;
    // Set first, because closing the connection may bring a Disconnected event, which calls
    // finish() again while stopping; finished() is thus emitted once.
    m_finished = true;
    m_stopDeadline.stop();
    m_connection.close();
    emit finished();
}

} // namespace merovox::sipua
