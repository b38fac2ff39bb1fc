/*
 * Keeps one address registered with the registrar. registerNow and unregister both use send, with
 * a lifetime of 0 meaning removal, and onResponse either sends again after a challenge or a 423,
 * or settles the outcome and emits an event. m_busy spans the whole exchange including such
 * repeats. A success starts the refresh timer, which calls registerNow again.
 */
#include "registrator.h"

#include "headertext.h"
#include "tokens.h"
#include "transactionlayer.h"

namespace merovox::sipua {

// Call-ID and From tag are made once and reused for each REGISTER while CSeq rises, so the
// registrar can tell refreshes of the same registration and their order.
Registrator::Registrator(TransactionLayer& transactions, Clock& clock, LocalIdentity& identity, int expires,
                         QObject* parent)
    : QObject(parent)
    , m_transactions(transactions)
    , m_identity(identity)
    // The registrar's challenge names the realm this account authenticates in; calls trust it from then on.
    , m_authenticator(identity.authorizationUser, identity.password, {},
                      [&identity](const QByteArray& realm) {
                          identity.addRegistrarRealm(realm);
                          return true;
                      })
    , m_refreshTimer(clock)
    , m_callId(newCallId())
    , m_fromTag(newTag())
    , m_expires(qMax(expires, kMinExpires)) {}

void Registrator::registerNow() {
    // One exchange at a time: a call made while an answer is awaited does nothing.
    if (m_busy)
        return;
    m_retriedWithMinExpires = false;
    send(m_expires);
}

// Returns whether a REGISTER was sent. The Unregistered event follows with the final answer, not
// from here.
bool Registrator::unregister() {
    m_refreshTimer.stop();
    if (!m_registered)
        return false;
    send(0);
    return true;
}

void Registrator::connectionLost() {
    m_refreshTimer.stop();
    // The awaited answer may never come now, and a set flag would block registerNow after the
    // reconnect.
    m_busy = false;
    if (!m_registered)
        return;
    m_registered = false;
    emit registrationEvent({RegistrationEvent::Unregistered, 0, "Connection Error"});
}

void Registrator::send(int expires) {
    m_busy = true;
    const QByteArray aor = '<' + m_identity.aor.serialize() + '>';
    SipMessage request = SipMessage::request("REGISTER", m_identity.registrarUri().serialize());
    request.addHeader("Max-Forwards", "70");
    request.addHeader("To", aor);
    request.addHeader("From", m_identity.localAddress().serialize() + ";tag=" + m_fromTag);
    request.addHeader("Call-ID", m_callId);
    // Incremented before use, so a request repeated with credentials gets a new number, as SIP
    // requires.
    request.addHeader("CSeq", QByteArray::number(++m_cseq) + " REGISTER");
    request.addHeader("Contact", m_identity.contactHeader() + ";expires=" + QByteArray::number(expires));
    request.addHeader("Expires", QByteArray::number(expires));
    request.addHeader("Allow", kAllowedMethods.toByteArray());
    request.addHeader("Supported", "path");
    request.addHeader("User-Agent", m_identity.userAgent);
    m_authenticator.authorize(request);
    // The lifetime asked for travels with the callback, so the answer is judged by its own request
    // and 0 still marks a removal.
    m_transactions.sendRequest(
        std::move(request), [this, expires](const SipMessage& response) { onResponse(response, expires); });
}

void Registrator::onResponse(const SipMessage& response, int expires) {
    const int status = response.statusCode();
    // Provisional answers leave m_busy set; the final one is still to come.
    if (status < 200)
        return;
    if ((status == 401 || status == 407) && m_authenticator.takeChallenge(response)) {
        send(expires);
        return;
    }
    // If 600 was asked and Min-Expires says 1800, m_expires becomes 1800 and later refreshes ask
    // for that at once. The flag allows one such repeat per registerNow, and a minimum not above
    // the value asked for counts as a failure.
    if (status == 423 && expires > 0 && !m_retriedWithMinExpires) {
        const int minExpires = qMax(parseNumber(response.header("Min-Expires")).value_or(0), kMinExpires);
        if (minExpires > expires) {
            m_retriedWithMinExpires = true;
            m_expires = minExpires;
            send(minExpires);
            return;
        }
    }
    m_busy = false;
    m_authenticator.requestSucceeded();
    if (status < 300) {
        onSuccess(response, expires);
        return;
    }
    // A failed refresh also ends the registration here, and no further attempt is scheduled. After
    // a failed removal the event is still Unregistered.
    m_refreshTimer.stop();
    m_registered = false;
    if (expires == 0)
        emit registrationEvent({RegistrationEvent::Unregistered, status, response.reasonPhrase()});
    else
        emit registrationEvent({RegistrationEvent::RegistrationFailed, status, response.reasonPhrase()});
}

void Registrator::onSuccess(const SipMessage& response, int expires) {
    if (expires == 0) {
        m_registered = false;
        emit registrationEvent(
            {RegistrationEvent::Unregistered, response.statusCode(), response.reasonPhrase()});
        return;
    }
    const int granted = grantedExpiry(response, expires);
    m_registered = true;
    // Refreshes ahead of expiry by the margin. The seconds are widened before the multiplication,
    // because an int of milliseconds overflows at about 24 days.
    m_refreshTimer.start(qint64(granted - kRefreshMarginSeconds) * 1000, [this] { registerNow(); });
    emit registrationEvent({RegistrationEvent::Registered, response.statusCode(), response.reasonPhrase()});
}

int Registrator::grantedExpiry(const SipMessage& response, int requested) const {
    // Our own contact first; a contact of the same device instance (an earlier start) only after it.
    std::optional<int> byUri;
    std::optional<int> byInstance;
    const QByteArray instance = '<' + m_identity.instanceId + '>';
    for (const QByteArray& value : response.headerValues("Contact")) {
        const auto contact = NameAddr::parse(value);
        // A contact without its own expires gives no value here; the Expires header may then
        // supply it.
        if (!contact || !contact->params.has("expires"))
            continue;
        const auto expires = parseNumber(contact->params.value("expires"));
        if (contact->uri.user == m_identity.contact.user &&
            contact->uri.host.compare(m_identity.contact.host, Qt::CaseInsensitive) == 0)
            byUri = expires;
        else if (!m_identity.instanceId.isEmpty() && contact->params.value("+sip.instance") == instance)
            byInstance = expires;
    }
    std::optional<int> granted = byUri ? byUri : byInstance;
    // With 3600 requested, 1800 in the Expires header and no lifetime found in a Contact, 1800 is
    // taken. The requested value serves only when the header gives no number either, and
    // kMinExpires is the floor for the result.
    if (!granted)
        granted = parseNumber(response.header("Expires"));
    return qMax(granted.value_or(requested), kMinExpires);
}

} // namespace merovox::sipua
