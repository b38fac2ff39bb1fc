// Restoring a call after its network path changed: a re-INVITE on the new connection (so that the PBX and the
// far end reach us there), with an ICE restart (RFC 8445 section 9) from a new transport when the media path
// changed too; and the far end's ICE restart answered from a new transport.
#include "call.h"
#include "internal/dialog.h"
#include "internal/identity.h"
#include "internal/logging.h"
#include "internal/sdpfacts.h"

#include <QPointer>

namespace merovox::sipua {

std::unique_ptr<MediaSession> Call::makeSession() {
    std::unique_ptr<MediaSession> session = m_context->media.createSession(m_localStream, m_options);
    wireSession(*session);
    session->setMuted(m_muted);
    return session;
}

void Call::adoptRestartedSession() {
    releaseSession(std::exchange(m_media, std::move(m_restartedMedia)));
}

void Call::setRemote(MediaSession& session, const QByteArray& sdp, bool isOffer,
                     MediaSession::DoneCallback done) {
    if (const QByteArray ufrag = iceUfrag(sdp); !ufrag.isEmpty())
        m_remoteIceUfrag = ufrag;
    session.setRemoteDescription(sdp, isOffer, std::move(done));
}

bool Call::isIceRestart(const QByteArray& offer) const {
    const QByteArray ufrag = iceUfrag(offer);
    return !ufrag.isEmpty() && !m_remoteIceUfrag.isEmpty() && ufrag != m_remoteIceUfrag;
}

bool Call::restorePath(bool restartIce, RestoreDone done) {
    if (m_state != State::Established || m_reinvitePending || m_remoteReinvitePending || !m_media || !m_context)
        return false;
    m_reinvitePending = true;
    m_glareTimer.stop();
    if (restartIce)
        m_restartedMedia = makeSession();
    MediaSession& offerer = restartIce ? *m_restartedMedia : *m_media;
    offerer.createOffer(
        offerDirection(m_localHold, m_remoteHold),
        [guard = QPointer<Call>(this), done = std::move(done)](std::optional<QByteArray> sdp) {
            if (!guard || guard->m_state != State::Established)
                return;
            if (!sdp) {
                guard->m_reinvitePending = false;
                guard->releaseSession(std::move(guard->m_restartedMedia));
                done(false);
                return;
            }
            SipMessage reinvite = guard->m_dialog->makeRequest("INVITE");
            reinvite.addHeader("Supported", "timer");
            guard->addSessionTimer(reinvite, false);
            reinvite.setBody(*sdp, "application/sdp");
            guard->sendInDialog(std::move(reinvite), [guard, done](const SipMessage& response) {
                if (guard)
                    guard->onRestoreResponse(response, done);
            });
        });
    return true;
}

void Call::onRestoreResponse(const SipMessage& response, const RestoreDone& done) {
    const int status = response.statusCode();
    if (status < 200 || m_state == State::Terminated)
        return;
    m_reinvitePending = false;
    if (status >= 300) {
        releaseSession(std::move(m_restartedMedia));
        qCDebug(lcSipua).noquote() << "the call" << m_id << "was not restored:" << status;
        if (status == 481) {
            // The far end no longer knows the dialog: nothing left to restore.
            finish(CallEvent::Ended, Originator::Remote, causeForStatus(status), status);
            return;
        }
        done(false);
        return;
    }
    acknowledge(response);
    m_dialog->updateRemoteTarget(response);
    if (m_restartedMedia)
        adoptRestartedSession();
    if (!response.body().isEmpty())
        setRemote(*m_media, response.body(), false, remoteAnswerDone());
    if (m_state == State::Terminated)
        return;
    readSessionTimer(response, true);
    restartSessionTimer();
    done(true);
}

void Call::setReconnecting(bool reconnecting) {
    if (m_reconnecting == reconnecting || m_state == State::Terminated)
        return;
    m_reconnecting = reconnecting;
    emitEvent(reconnecting ? CallEvent::Reconnecting : CallEvent::Reconnected, Originator::Local);
}

void Call::failPath(const QString& reason) {
    if (m_state == State::Terminated)
        return;
    qCDebug(lcSipua).noquote() << "the call" << m_id << "failed:" << reason;
    // Ended, not Failed: the call was answered, and is remembered as a conversation, like one whose media
    // broke down.
    sendBye();
    finish(CallEvent::Ended, Originator::Local, CallCause::ConnectionError, 0, reason);
}

} // namespace merovox::sipua
