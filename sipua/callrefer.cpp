// Transfer (RFC 3515): our REFER, blind or with Replaces (RFC 5589), and the NOTIFYs that follow it; a REFER
// from the remote side.
#include "call.h"
#include "internal/dialog.h"
#include "internal/headertext.h"
#include "internal/identity.h"
#include "internal/logging.h"
#include "internal/nameaddr.h"
#include "internal/replaces.h"
#include "internal/servertransaction.h"
#include "internal/targeturi.h"
#include "internal/transactionlayer.h"

#include <QPointer>

namespace merovox::sipua {

namespace {

// The status code of a message/sipfrag body ("SIP/2.0 200 OK"), or 0.
int sipfragStatus(const QByteArray& body) {
    // "SIP/2.0 " takes 8 characters and the code 3, hence 11; with less, sliced() would reach past
    // the end. "SIP/2.0 200 OK" gives 200.
    if (!body.startsWith("SIP/2.0 ") || body.size() < 11)
        return 0;
    return parseNumber(QByteArrayView(body).sliced(8, 3)).value_or(0);
}

} // namespace

// True means that the REFER was sent, not that the transfer worked; the outcome comes later
// through referFinished.
bool Call::refer(const QString& target) {
    if (m_state != State::Established || !m_context)
        return false;
    const auto uri = targetUri(target, m_context->identity.aor);
    return uri && sendRefer('<' + uri->serialize() + '>');
}

// Our far end is asked to call the consultation's far party with a Replaces that names the
// consultation dialog, so that dialog must be established and its remote URI must parse.
bool Call::referReplacing(const Call& consultation) {
    if (m_state != State::Established || !m_context || &consultation == this ||
        consultation.m_state != State::Established || !consultation.m_dialog)
        return false;
    const auto farParty = NameAddr::parse(consultation.m_dialog->remoteUri());
    if (!farParty)
        return false;
    SipUri target = farParty->uri;
    target.headers.clear();
    return sendRefer(referToReplacing(target, Replaces::naming(consultation.m_dialog->id())));
}

bool Call::sendRefer(const QByteArray& referTo) {
    SipMessage refer = m_dialog->makeRequest("REFER");
    refer.addHeader("Refer-To", referTo);
    refer.addHeader("Referred-By", '<' + m_context->identity.aor.serialize() + '>');
    // A 2xx only accepts the REFER; the transfer stays pending until a NOTIFY brings its final
    // status. A refusal is itself the outcome.
    sendInDialog(std::move(refer), [guard = QPointer<Call>(this)](const SipMessage& response) {
        if (!guard || response.statusCode() < 300)
            return;
        qCDebug(lcSipua).noquote() << "REFER refused with" << response.statusCode();
        guard->endRefer(response.statusCode());
    });
    m_referPending = true;
    return true;
}

// The first outcome counts: a refusal or NOTIFY after it finds nothing pending. The flag falls
// before the signal, so a listener may start another transfer from its slot.
void Call::endRefer(int statusCode) {
    if (!m_referPending)
        return;
    m_referPending = false;
    emit referFinished(statusCode);
}

void Call::receiveNotify(const std::shared_ptr<ServerTransaction>& transaction) {
    const SipMessage& notify = transaction->request();
    transaction->respond(200);
    if (!notify.header("Event").startsWith("refer") || !m_referPending)
        return;
    // Only a final status is an outcome: some transferees (sip.js) mark every NOTIFY, provisional ones
    // included, as the subscription's last.
    const int status = sipfragStatus(notify.body());
    if (status < 200)
        return;
    endRefer(status);
    // A failed transfer, such as one ending in 486, leaves the call up. The state is read after
    // endRefer because a referFinished listener may have hung up.
    if (status < 300 && (m_state == State::Established || m_state == State::WaitingForAck)) {
        // The transfer target took the call over.
        sendBye();
        finish(CallEvent::Ended, Originator::Local, CallCause::Transferred);
    }
}

void Call::receiveRefer(const std::shared_ptr<ServerTransaction>& transaction) {
    const SipMessage& refer = transaction->request();
    const auto referTo = NameAddr::parse(refer.header("Refer-To"));
    if (!referTo || m_state != State::Established) {
        transaction->respond(400);
        return;
    }
    transaction->respond(202);
    // Set before the event goes out, because a listener answers it from inside the emit:
    // takeTransfer() has to be called there, or the 603 below follows. The CSeq kept here becomes
    // the id in the Event header of each NOTIFY.
    m_transferOwed = refer.cseq();
    m_transferTaken = false;
    CallEvent callEvent;
    callEvent.kind = CallEvent::Refer;
    callEvent.originator = Originator::Remote;
    callEvent.referTarget = QString::fromUtf8(referTo->uri.serialize());
    emit event(callEvent);
    // The program itself does not carry out transfers asked of it.
    if (!m_transferTaken)
        reportTransfer(603, "Declined");
}

void Call::takeTransfer() {
    m_transferTaken = m_transferOwed.has_value();
}

void Call::reportTransfer(int statusCode, const QByteArray& reasonPhrase) {
    if (!m_transferOwed || m_state == State::Terminated || !m_dialog)
        return;
    SipMessage notify = m_dialog->makeRequest("NOTIFY");
    notify.addHeader("Event", "refer;id=" + QByteArray::number(*m_transferOwed));
    // A provisional status such as 180 keeps the transfer owed, so further reports can follow.
    // From 200 on the subscription ends, and a later report returns at the top.
    if (statusCode < 200) {
        notify.addHeader("Subscription-State", "active");
    } else {
        notify.addHeader("Subscription-State", "terminated;reason=noresource");
        m_transferOwed.reset();
    }
    const QByteArray reason = reasonPhrase.isEmpty() ? reasonPhraseFor(statusCode) : reasonPhrase;
    notify.setBody("SIP/2.0 " + QByteArray::number(statusCode) + ' ' + reason + "\r\n", "message/sipfrag;version=2.0");
    sendInDialog(std::move(notify), {});
}

} // namespace merovox::sipua
