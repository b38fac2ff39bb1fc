// An INVITE with Replaces (RFC 3891) that names this call's dialog: the call goes on in the new dialog, with
// the far party it comes from, and the old dialog ends.
#include "call.h"

#include "internal/dialog.h"
#include "internal/replacedleg.h"
#include "internal/identity.h"
#include "internal/servertransaction.h"

#include <QPointer>

namespace merovox::sipua {

// Moves an established call into the dialog of a new INVITE and keeps the old dialog and media
// until the outcome is known. replacementRefusal gives 0 if the takeover may start, otherwise the
// status to refuse with. replaceWith then parks the old side in m_replacing and answers the
// INVITE; completeReplacement drops that side, while abandonReplacement restores it. A BYE in the
// old dialog meanwhile is only noted, for these two to act on.
int Call::replacementRefusal(bool earlyOnly) const {
    switch (m_state) {
    case State::Terminated:
        return 603;
    case State::Idle:
    case State::Calling:
    case State::Proceeding:
    case State::Ringing:
    case State::Answering:
    case State::Replacing:
        // An early dialog: one the far end started is never taken over; nor is a call of ours still being
        // set up.
        return 481;
    case State::WaitingForAck:
        return 491;
    case State::Established:
        if (earlyOnly)
            return 486;
        // A change of the session under way finishes first.
        if (m_reinvitePending || m_remoteReinvitePending || m_referPending)
            return 491;
        return 0;
    }
    return 481;
}

void Call::replaceWith(const std::shared_ptr<ServerTransaction>& invite) {
    auto leg = std::make_unique<ReplacedLeg>();
    leg->dialog = *m_dialog;
    leg->media = std::move(m_media);
    leg->initialRequest = m_initialRequest;
    leg->remoteIdentity = m_remoteIdentity;
    leg->remoteDisplayName = m_remoteDisplayName;
    leg->localHold = m_localHold;
    leg->remoteHold = m_remoteHold;
    // A copy of its own, because it is still needed once m_replacing has been emptied:
    // dropReplacedLeg sends the BYE in it.
    m_replacedDialog = std::make_unique<Dialog>(leg->dialog);
    m_replacing = std::move(leg);

    // These timers act on m_dialog and m_media, which are about to belong to the new far party.
    m_sessionTimer.stop();
    m_glareTimer.stop();
    m_dtmfTimer.stop();
    m_pendingDtmf.clear();
    m_transferOwed.reset();

    const SipMessage& request = invite->request();
    m_inviteTransaction = invite;
    m_initialRequest = request;
    readCaller(request);
    m_dialog = std::make_unique<Dialog>(Dialog::asCallee(request, invite->localTag()));
    invite->setCancelHandler([guard = QPointer<Call>(this)] {
        if (guard)
            guard->onCanceled();
    });
    invite->respond(100);
    setState(State::Replacing);
    attachMedia(m_localStream, m_options);
    // Muting is set on a session, so the new one has to be told again.
    if (m_muted)
        m_media->setMuted(true);
    answerInvite();
}

void Call::completeReplacement() {
    dropReplacedLeg();
    emitEvent(CallEvent::Replaced, Originator::Remote);
    // The new dialog was answered sending and receiving.
    if (m_localHold && m_state == State::WaitingForAck) {
        m_localHold = false;
        emitEvent(CallEvent::Unhold, Originator::Local);
    }
}

void Call::dropReplacedLeg() {
    const std::unique_ptr<ReplacedLeg> leg = std::move(m_replacing);
    if (!leg->byeReceived && m_context)
        sendBye(*m_replacedDialog);
    if (leg->media) {
        // The old media is silenced before its release, so that a late stream, failure or tone
        // cannot be taken for one of the new session.
        leg->media->setStreamCallback([](Originator, MediaStreamPtr) {});
        leg->media->setFailureCallback([](const QString&) {});
        leg->media->setToneCallback([](char) {});
        releaseSession(std::move(leg->media));
    }
}

void Call::abandonReplacement() {
    const std::unique_ptr<ReplacedLeg> leg = std::move(m_replacing);
    m_inviteTransaction.reset();
    // Must come before m_media gets the old session back, or that one would be released instead of
    // the new.
    releaseMedia();
    m_replacedDialog.reset();
    m_dialog = std::make_unique<Dialog>(leg->dialog);
    m_media = std::move(leg->media);
    m_initialRequest = leg->initialRequest;
    m_remoteIdentity = leg->remoteIdentity;
    m_remoteDisplayName = leg->remoteDisplayName;
    setState(State::Established);
    // The far end hung up the old dialog during the attempt, so there is no call to return to.
    if (leg->byeReceived) {
        finish(CallEvent::Ended, Originator::Remote, CallCause::Bye);
        return;
    }
    restartSessionTimer();
    if (m_remoteHold != leg->remoteHold) {
        m_remoteHold = leg->remoteHold;
        emitEvent(m_remoteHold ? CallEvent::Hold : CallEvent::Unhold, Originator::Remote);
    }
}

void Call::receiveForReplacedDialog(const std::shared_ptr<ServerTransaction>& transaction) {
    if (transaction->request().method() != "BYE") {
        transaction->respond(481);
        return;
    }
    transaction->respond(200);
    if (m_replacing)
        m_replacing->byeReceived = true;
}

} // namespace merovox::sipua
