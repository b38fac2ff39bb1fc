// Changing an established session: hold and resume by re-INVITE (ours and the remote side's), glare, UPDATE,
// and the session timer of RFC 4028.
#include "call.h"

#include "internal/dialog.h"
#include "internal/headerparams.h"
#include "internal/headertext.h"
#include "internal/identity.h"
#include "internal/sdpfacts.h"
#include "internal/servertransaction.h"
#include "internal/transactionlayer.h"

#include <QPointer>
#include <QRandomGenerator>

namespace merovox::sipua {

namespace {

// RFC 3261 section 14.1: after a 491 the owner of the Call-ID (who sent the dialog's first INVITE) waits 2.1
// to 4 s, the other side 0 to 2 s, in steps of 10 ms, so that the two retries do not cross again.
qint64 glareWaitMs(bool ownsCallId) {
    // bounded() excludes its limit, so the owner waits 2100 to 2100 + 10 * 190 = 4000 ms, the
    // other side 0 to 10 * 200 = 2000 ms.
    return ownsCallId ? 2100 + 10 * QRandomGenerator::global()->bounded(191)
                      : 10 * QRandomGenerator::global()->bounded(201);
}

} // namespace

bool Call::hold() {
    return changeHold(true);
}

bool Call::unhold() {
    return changeHold(false);
}

// True only means that the change has begun: m_localHold and the event follow in
// onReinviteResponse once a 2xx has come. Asking for the hold state the call already has gives
// false.
bool Call::changeHold(bool hold) {
    // No INVITE of ours while one is in progress in either direction (RFC 3261 section 14.1).
    if (m_state != State::Established || m_reinvitePending || m_remoteReinvitePending ||
        m_localHold == hold || !m_media)
        return false;
    // Set before the offer exists, since createOffer reports through a callback: until then a
    // second hold() or a re-INVITE from the far end must already find the exchange taken.
    m_reinvitePending = true;
    // A retry still waiting after an earlier 491 is dropped, or it could later undo this newer
    // request.
    m_glareTimer.stop();
    m_media->createOffer(offerDirection(hold, m_remoteHold),
                         [guard = QPointer<Call>(this), hold](std::optional<QByteArray> sdp) {
                             if (!guard || guard->m_state != State::Established)
                                 return;
                             if (!sdp) {
                                 // No INVITE has left, so no response will come to clear the flag;
                                 // left set, it would block later hold changes and have the far
                                 // end's offers answered with 491.
                                 guard->m_reinvitePending = false;
                                 return;
                             }
                             guard->sendReinvite(*sdp, hold);
                         });
    return true;
}

void Call::sendReinvite(const QByteArray& sdp, bool hold) {
    SipMessage reinvite = m_dialog->makeRequest("INVITE");
    reinvite.addHeader("Supported", "timer");
    addSessionTimer(reinvite, false);
    reinvite.setBody(sdp, "application/sdp");
    sendInDialog(std::move(reinvite), [guard = QPointer<Call>(this), hold](const SipMessage& response) {
        if (guard)
            guard->onReinviteResponse(response, hold);
    });
}

// A final answer frees the exchange: a 2xx commits the hold state, a 491 tries again after a wait,
// 408 and 481 end the call, and another refusal such as 488 leaves the session and m_localHold as
// they were.
void Call::onReinviteResponse(const SipMessage& response, bool hold) {
    const int status = response.statusCode();
    if (status < 200 || m_state == State::Terminated)
        return;
    m_reinvitePending = false;
    if (status < 300) {
        acknowledge(response);
        m_dialog->updateRemoteTarget(response);
        if (m_media && !response.body().isEmpty())
            setRemote(*m_media, response.body(), false, remoteAnswerDone());
        // The media can give up on the answer inside setRemote and end the call; no timer or hold
        // event may follow that.
        if (m_state == State::Terminated)
            return;
        readSessionTimer(response, true);
        restartSessionTimer();
        m_localHold = hold;
        emitEvent(hold ? CallEvent::Hold : CallEvent::Unhold, Originator::Local);
        return;
    }
    if (status == 491) {
        // changeHold checks everything anew after the wait, so the retry lapses if the call has
        // ended, the hold state is already reached or a re-INVITE of the far end is being
        // answered.
        m_glareTimer.start(glareWaitMs(m_direction == Direction::Outgoing),
                           [this, hold] { changeHold(hold); });
        return;
    }
    if (status == 408 || status == 481) {
        sendBye();
        finish(CallEvent::Ended, Originator::Local, causeForStatus(status), status);
    }
}

// RFC 3261 section 14.2 (and RFC 3311 section 5.2 for an UPDATE's offer): while our own offer is out the far
// end's waits for its turn (491); while the far end's previous one is still being answered, it comes again
// later (500 with a Retry-After of 0 to 10 s).
void Call::receiveReinvite(const std::shared_ptr<ServerTransaction>& transaction) {
    if (m_remoteReinvitePending) {
        SipMessage later = transaction->makeResponse(500);
        later.addHeader("Retry-After", QByteArray::number(QRandomGenerator::global()->bounded(11)));
        transaction->respond(std::move(later));
        return;
    }
    if (m_reinvitePending || m_state != State::Established || !m_media) {
        transaction->respond(491);
        return;
    }
    const SipMessage& request = transaction->request();
    m_dialog->updateRemoteTarget(request);
    // Read before the response is built, because addSessionTimer writes the result into the 200:
    // "1800;refresher=uas" makes us the refresher, and the 200 repeats 1800 with uas.
    readSessionTimer(request, false);
    const QByteArray offer = request.body();
    m_remoteReinvitePending = true;
    // The far end restarts ICE (new credentials): a new transport of ours answers it (RFC 8445 section 9.3).
    const bool restart = !offer.isEmpty() && isIceRestart(offer);
    // The new session stays apart from m_media until its answer is ready, so a restart that fails
    // leaves the running media in place.
    if (restart)
        m_restartedMedia = makeSession();
    // Both paths below end here, with our SDP or with nullopt. The lambda shares ownership of the
    // transaction, so the far end gets a final response (487) even if the call was deleted
    // meanwhile.
    auto respond = [guard = QPointer<Call>(this), transaction, restart](std::optional<QByteArray> sdp) {
        if (guard)
            guard->m_remoteReinvitePending = false;
        if (!guard || guard->m_state != State::Established) {
            transaction->respond(487);
            return;
        }
        // An SDP whose restarted session has gone is worthless too; resetting it leads to the 488
        // below instead of a 200.
        if (restart && (!sdp || !guard->m_restartedMedia)) {
            guard->releaseSession(std::move(guard->m_restartedMedia));
            sdp.reset();
        }
        if (!sdp) {
            transaction->respond(488);
            return;
        }
        if (restart)
            guard->adoptRestartedSession();
        SipMessage ok = transaction->makeResponse(200);
        ok.addHeader("Contact", guard->m_context->identity.contactHeader());
        ok.addHeader("Supported", "timer");
        guard->addSessionTimer(ok, true);
        ok.setBody(*sdp, "application/sdp");
        transaction->respond(std::move(ok));
        guard->restartSessionTimer();
    };
    // Without an offer in the request the offer is ours to make, and it travels in the 200.
    if (offer.isEmpty()) {
        m_media->createOffer(offerDirection(m_localHold, m_remoteHold), respond);
        return;
    }
    const MediaDirection offered = telephony::audioDirection(offer);
    MediaSession& answerer = restart ? *m_restartedMedia : *m_media;
    setRemote(answerer, offer, true, [guard = QPointer<Call>(this), respond, offered, restart](bool ok) {
        // Looked up again, not captured: the call or the session may have gone while the offer was
        // applied.
        MediaSession* session =
            !guard ? nullptr : (restart ? guard->m_restartedMedia.get() : guard->m_media.get());
        if (!session || !ok) {
            respond(std::nullopt);
            return;
        }
        session->createAnswer(answerDirection(offered, guard->m_localHold), respond);
    });
    // The answer above uses the captured direction, not m_remoteHold, so it does not matter
    // whether that callback runs before or after this line.
    applyRemoteHold(offered);
}

void Call::receiveUpdate(const std::shared_ptr<ServerTransaction>& transaction) {
    const SipMessage& request = transaction->request();
    if (!request.body().isEmpty()) {
        // An offer in an UPDATE is handled like one in a re-INVITE, without the ACK.
        receiveReinvite(transaction);
        return;
    }
    readSessionTimer(request, false);
    SipMessage ok = transaction->makeResponse(200);
    ok.addHeader("Contact", m_context->identity.contactHeader());
    ok.addHeader("Supported", "timer");
    addSessionTimer(ok, true);
    transaction->respond(std::move(ok));
    restartSessionTimer();
}

// The direction is the far end's view: with sendonly or inactive it takes no audio from us, which
// counts as hold. A repeated offer in the same state emits nothing.
void Call::applyRemoteHold(MediaDirection offered) {
    const bool held = offered == MediaDirection::SendOnly || offered == MediaDirection::Inactive;
    if (held == m_remoteHold)
        return;
    m_remoteHold = held;
    emitEvent(held ? CallEvent::Hold : CallEvent::Unhold, Originator::Remote);
}

// isResponse settles our role: reading a response we are the uac, reading a request the uas. A
// message without the header leaves a timer that is already on unchanged.
void Call::readSessionTimer(const SipMessage& message, bool isResponse) {
    const QByteArray value = message.header("Session-Expires");
    if (value.isEmpty()) {
        // A 2xx without a timer from a peer that does not do them: we keep the session fresh ourselves.
        if (isResponse && message.cseqMethod() == "INVITE" && !m_sessionTimerOn) {
            m_sessionTimerOn = true;
            m_weRefresh = true;
            m_sessionExpires = kSessionExpiresSeconds;
        }
        return;
    }
    const qsizetype semicolon = value.indexOf(';');
    const auto seconds = parseNumber((semicolon < 0 ? value : value.left(semicolon)).trimmed());
    if (!seconds)
        return;
    const QByteArray refresher =
        semicolon < 0 ? QByteArray()
                      : HeaderParams::parse(value.mid(semicolon + 1)).value("refresher").toLower();
    m_sessionTimerOn = true;
    // restartSessionTimer derives its delays from this value, so an interval below our minimum is
    // raised to it.
    m_sessionExpires = qMax(*seconds, kMinSessionExpiresSeconds);
    // With no refresher named, the side that sent the request refreshes: we do after a response,
    // the far end after its own request.
    if (isResponse)
        m_weRefresh = refresher != "uas";
    else
        m_weRefresh = refresher == "uas";
}

void Call::addSessionTimer(SipMessage& message, bool isResponse) const {
    if (!m_sessionTimerOn) {
        // Before a timer is agreed, a request proposes the default interval and leaves the
        // refresher open; a response stays silent.
        if (!isResponse)
            message.addHeader("Session-Expires", QByteArray::number(kSessionExpiresSeconds));
        return;
    }
    // uac and uas are roles in this one transaction, so the same refresher changes its name: when
    // we refresh, our request says uac, but our 200 to the far end's request says uas.
    const QByteArray refresher = isResponse ? (m_weRefresh ? "uas" : "uac") : (m_weRefresh ? "uac" : "uas");
    message.addHeader("Session-Expires", QByteArray::number(m_sessionExpires) + ";refresher=" + refresher);
    if (isResponse)
        message.addHeader("Require", "timer");
}

void Call::restartSessionTimer() {
    if (!m_sessionTimerOn || m_state == State::Terminated)
        return;
    if (m_weRefresh) {
        // Halfway leaves time for a retry: 1800 s gives a refresh after 900 s.
        m_sessionTimer.start(qint64(m_sessionExpires) * 1000 / 2, [this] { refreshSession(); });
        return;
    }
    // RFC 4028 section 10: without a refresh, BYE shortly before the session would expire.
    const qint64 margin = qMin(32, m_sessionExpires / 3);
    // With 1800 s the margin is min(32, 600) = 32, so the BYE leaves after 1768 s; with 90 s it is
    // 30, so after 60 s.
    m_sessionTimer.start((m_sessionExpires - margin) * 1000, [this] {
        sendBye();
        finish(CallEvent::Ended, Originator::Local, CallCause::SessionExpired);
    });
}

// The UPDATE has no body and so makes no offer: it needs no media and leaves m_reinvitePending
// alone.
void Call::refreshSession() {
    if (m_state != State::Established && m_state != State::WaitingForAck)
        return;
    SipMessage update = m_dialog->makeRequest("UPDATE");
    update.addHeader("Supported", "timer");
    addSessionTimer(update, false);
    sendInDialog(std::move(update), [guard = QPointer<Call>(this)](const SipMessage& response) {
        if (!guard || guard->m_state == State::Terminated || response.statusCode() < 200)
            return;
        if (response.statusCode() < 300) {
            guard->readSessionTimer(response, true);
            guard->restartSessionTimer();
        } else if (response.statusCode() == 491) {
            guard->m_sessionTimer.start(glareWaitMs(guard->m_direction == Direction::Outgoing),
                                        [raw = guard.data()] { raw->refreshSession(); });
        } else {
            guard->sendBye();
            guard->finish(CallEvent::Ended, Originator::Local, CallCause::SessionRefreshFailed,
                          response.statusCode());
        }
    });
}

} // namespace merovox::sipua
