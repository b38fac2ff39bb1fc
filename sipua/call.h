#pragma once

#include "callevent.h"
#include "callstate.h"
#include "clock.h"
#include "media.h"
#include "message.h"
#include "settings.h"

#include <QObject>
#include <memory>
#include <optional>

namespace merovox::sipua {

class Dialog;
class DigestAuthenticator;
struct LocalIdentity;
class ServerTransaction;
class SipUri;
class TransactionLayer;

// What a call needs from the run it belongs to.
struct CallContext {
    TransactionLayer& transactions;
    Clock& clock;
    const LocalIdentity& identity;
    MediaFactory& media;
    DtmfMode dtmfMode;
};

// One INVITE session (RFC 3261 sections 13-15, RFC 4028 session timers, RFC 3515 REFER) and its events. The
// operations answer false, and change nothing, when the call's state does not allow them. The session's parts
// live in callconnect.cpp (outgoing), callaccept.cpp (incoming), callmodify.cpp (hold, re-INVITE, UPDATE,
// session timer), callinfo.cpp (INFO, DTMF), callrefer.cpp (REFER and its NOTIFYs), callreplace.cpp (an
// INVITE that replaces the call's dialog), callstate.cpp (the state machine) and call.cpp (events, in-dialog
// requests, ending).
class Call final : public QObject {
    Q_OBJECT
public:
    enum class Direction { Incoming, Outgoing };

    static constexpr qint64 kNoAnswerTimeoutMs = 60'000;
    // RFC 4028 section 4: the interval it recommends, and the smallest it allows. Whoever refreshes does so at
    // half the interval, so every hop and media relay sees one re-INVITE or UPDATE per 15 minutes.
    static constexpr int kSessionExpiresSeconds = 1800;
    static constexpr int kMinSessionExpiresSeconds = 90;
    // RFC 3261 section 17.1.1.1.
    static constexpr qint64 kT1Ms = 500;
    static constexpr qint64 kT2Ms = 4000;
    static constexpr qint64 kAckTimeoutMs = 64 * kT1Ms;
    static constexpr int kDefaultDtmfDurationMs = 100;
    static constexpr int kDtmfGapMs = 70;

    ~Call() override;

    // "<Call-ID><From tag>" for an incoming call; the Call-ID for an outgoing one.
    QString id() const { return m_id; }
    Direction direction() const { return m_direction; }
    // "incoming" or "outgoing".
    QString directionText() const;
    // The user part of the remote URI (From of an incoming call, To of an outgoing one) and its display name.
    // An INVITE that replaces the call's dialog (RFC 3891) brings a new far party: the call goes on with it
    // and reports a Replaced event.
    QString remoteIdentity() const { return m_remoteIdentity; }
    QString remoteDisplayName() const { return m_remoteDisplayName; }
    // The INVITE that started the call (received or sent).
    const SipMessage& initialRequest() const { return m_initialRequest; }
    bool remoteOfferHasVideo() const;

    bool isEstablished() const {
        return m_state == State::Established || m_state == State::WaitingForAck || m_state == State::Replacing;
    }
    bool isEnded() const { return m_state == State::Terminated; }
    bool isOnHold() const { return m_localHold; }
    bool isRemoteHold() const { return m_remoteHold; }
    bool isMuted() const { return m_muted; }
    // The media's quality figures; empty before the media exists. `done` is not called once the media is gone.
    void getStats(MediaSession::StatsCallback done) const;

    bool answer(const MediaStreamPtr& localStream, const CallOptions& options = {});
    // Rejects a ringing incoming call with 480, cancels an unanswered outgoing one, ends an established one
    // with BYE.
    bool hangup();
    bool hold();
    bool unhold();
    bool mute();
    bool unmute();
    // Tones through the account's DTMF mode: RFC 2833 events from the media, or INFO (dtmf-relay) requests.
    bool sendDtmf(const QString& tones, int durationMs = kDefaultDtmfDurationMs);
    // An INFO request in the dialog (established calls only).
    bool sendInfo(const QByteArray& contentType, const QByteArray& body);
    // One key as an INFO request whatever the DTMF mode: application/dtmf-relay, "Signal=<key>\r\nDuration=<ms>".
    bool sendDtmfRelay(const QString& key, int durationMs);
    // Blind transfer: REFER with Refer-To (a bare number completed into the account's domain) and
    // Referred-By. A NOTIFY with a 2xx final status ends the call with BYE; a failure keeps the call.
    bool refer(const QString& target);
    // Attended transfer (RFC 5589 section 7): asks the far end to call the far party of `consultation`,
    // another established call of ours, with a Replaces that names the consultation's dialog. Success and
    // failure come as for refer().
    bool referReplacing(const Call& consultation);
    // A REFER from the far end is declined at once, unless a handler of its Refer event takes the transfer on
    // with takeTransfer() and later tells the outcome (the final status of its call to the target) with
    // reportTransfer(); the referrer hears both through NOTIFYs.
    void takeTransfer();
    void reportTransfer(int statusCode, const QByteArray& reasonPhrase = {});

signals:
    void event(const sipua::CallEvent& event);
    // An INFO request in the dialog, answered 200.
    void infoReceived(const QByteArray& contentType, const QByteArray& body);
    // A telephone event (RFC 2833) from the far end.
    void toneReceived(QChar tone);
    // The call ended; the run stops routing messages to it.
    void terminated();
    // Our REFER came to its end: the REFER's own failure status, or the final status a NOTIFY of the far end
    // reported. A 2xx ends the call (Ended, Transferred) right after this.
    void referFinished(int statusCode);
    // The media's network path stopped working (ICE disconnected or failed) while the call was up.
    void mediaPathLost();

private:
    friend class AgentRun;
    friend class PathRecovery;
    using State = CallState;

    Call(CallContext& context, Direction direction, QObject* parent);

    // Outgoing (callconnect.cpp).
    static Call* placeCall(CallContext& context, const SipUri& target, const MediaStreamPtr& localStream,
                           const CallOptions& options, QObject* parent);
    // Announces the call, then asks the media for the offer and sends the INVITE.
    void startOutgoing();
    void sendInvite(const QByteArray& sdp);
    void onInviteResponse(const SipMessage& response);
    void onInviteSuccess(const SipMessage& response);
    void sendCancel();
    void acknowledge(const SipMessage& response);

    // Incoming (callaccept.cpp).
    static Call* receiveCall(CallContext& context, const std::shared_ptr<ServerTransaction>& invite,
                             QObject* parent);
    // Rings (180) and announces the call.
    void startIncoming();
    // The far party from the From of an INVITE we received.
    void readCaller(const SipMessage& invite);
    void sendAnswer(const QByteArray& sdp);
    // Sends our 2xx again until the ACK comes (RFC 3261 section 13.3.1.4).
    void retransmitAnswer(qint64 intervalMs);
    void onCanceled();
    void onNoAnswer();
    // Answers the offer of m_inviteTransaction's INVITE (or makes ours) through the media just attached.
    void answerInvite();
    // Our answer to an INVITE is being made (Answering, or Replacing).
    bool isAnswering() const { return m_state == State::Answering || m_state == State::Replacing; }
    // The media could give no answer: 488, and the call (or its replacement) fails.
    void answerFailed(const QString& reason = {});

    // Modification (callmodify.cpp).
    bool changeHold(bool hold);
    void sendReinvite(const QByteArray& sdp, bool hold);
    void onReinviteResponse(const SipMessage& response, bool hold);
    void receiveReinvite(const std::shared_ptr<ServerTransaction>& transaction);
    void receiveUpdate(const std::shared_ptr<ServerTransaction>& transaction);
    void applyRemoteHold(MediaDirection offered);
    // `isResponse`: the message answers a request of ours; otherwise it is a request we received.
    void readSessionTimer(const SipMessage& message, bool isResponse);
    void addSessionTimer(SipMessage& message, bool isResponse) const;
    void restartSessionTimer();
    void refreshSession();

    // Restoring the path after a change of network (callrestore.cpp). A re-INVITE on the current connection
    // refreshes the dialog's route to us; with `restartIce` its offer comes from a new transport (new ICE
    // credentials, a new DTLS association), which takes over once the far end has answered. `done` tells
    // whether the far end took it; false when the call cannot send one now.
    using RestoreDone = std::function<void(bool restored)>;
    bool restorePath(bool restartIce, RestoreDone done);
    void onRestoreResponse(const SipMessage& response, const RestoreDone& done);
    // The Reconnecting and Reconnected events, once each way.
    void setReconnecting(bool reconnecting);
    // The path could not be restored in time: the call ends with ConnectionError and the reason.
    void failPath(const QString& reason);
    // A media session wired to this call like the first one; on probation until it takes over.
    std::unique_ptr<MediaSession> makeSession();
    void wireSession(MediaSession& session);
    // The far end's offer restarts ICE: a new transport answers it.
    bool isIceRestart(const QByteArray& offer) const;
    // Every remote description goes to the media through here, so the far end's ICE credentials are known.
    void setRemote(MediaSession& session, const QByteArray& sdp, bool isOffer, MediaSession::DoneCallback done);
    void adoptRestartedSession();

    // INFO and REFER (callinfo.cpp, callrefer.cpp).
    void sendNextDtmf();
    bool sendRefer(const QByteArray& referTo);
    void endRefer(int statusCode);
    void receiveRefer(const std::shared_ptr<ServerTransaction>& transaction);
    void receiveNotify(const std::shared_ptr<ServerTransaction>& transaction);

    // The only way the state changes (callstate.cpp): a transition the table refuses is a programming error.
    void setState(State next);

    // Replacement (callreplace.cpp): an INVITE whose Replaces names this call's dialog. The new dialog is
    // answered with the same local stream; once our 2xx has left, the old one ends with BYE. Should the answer
    // fail, the old dialog stays as it was.
    // The status to refuse such an INVITE with, or 0 when the call can be replaced now.
    int replacementRefusal(bool earlyOnly) const;
    void replaceWith(const std::shared_ptr<ServerTransaction>& invite);
    void completeReplacement();
    // Ends the replaced dialog (BYE unless the far end sent one) and lets its media go.
    void dropReplacedLeg();
    void abandonReplacement();
    // A request in the dialog this call replaced: a BYE is answered 200, anything else 481.
    void receiveForReplacedDialog(const std::shared_ptr<ServerTransaction>& transaction);

    // Common (call.cpp).
    bool matchesRequest(const SipMessage& request) const;
    void receiveRequest(const std::shared_ptr<ServerTransaction>& transaction);
    void receiveAck(const SipMessage& ack);
    void receiveStraySuccess(const SipMessage& response);
    void sendInDialog(SipMessage request, std::function<void(const SipMessage&)> handler);
    void sendBye();
    void sendBye(Dialog& dialog);
    void emitEvent(CallEvent::Kind kind, Originator originator);
    void finish(CallEvent::Kind kind, Originator originator, CallCause cause, int statusCode = 0,
                const QString& failureDetail = {});
    // The run goes away: live calls end (as hangup would) and the call stops using the run.
    void endForStop();
    void attachMedia(const MediaStreamPtr& localStream, const CallOptions& options);
    void releaseMedia();
    void releaseSession(std::unique_ptr<MediaSession> session);
    // For an answer given to the media: a refused one ends the call as a media failure would.
    MediaSession::DoneCallback remoteAnswerDone();
    // The engine gave up on the call's media: the call ends with "WebRTC Error", as its state allows.
    void onMediaFailed(const QString& reason);
    SipMessage withCommonHeaders(SipMessage request) const;

    CallContext* m_context;
    const Direction m_direction;
    State m_state = State::Idle;
    QString m_id;
    QString m_remoteIdentity;
    QString m_remoteDisplayName;
    SipMessage m_initialRequest;
    SipMessage m_sentInvite; // the latest INVITE as sent (for CANCEL)
    std::shared_ptr<ServerTransaction> m_inviteTransaction;
    std::unique_ptr<Dialog> m_dialog;
    std::optional<SipMessage> m_lastAck;
    SipMessage m_sentAnswer; // our 2xx to the INVITE, until the ACK comes
    std::unique_ptr<MediaSession> m_media;
    // The new transport of an ICE restart, until the answer is in.
    std::unique_ptr<MediaSession> m_restartedMedia;
    QByteArray m_remoteIceUfrag;
    bool m_reconnecting = false;
    MediaStreamPtr m_localStream;
    CallOptions m_options;
    std::unique_ptr<DigestAuthenticator> m_authenticator;

    // The dialog being replaced, as it stood, while the replacing INVITE is answered (internal/replacedleg.h).
    struct ReplacedLeg;
    std::unique_ptr<ReplacedLeg> m_replacing;
    // The dialog the latest replacement ended (for a BYE crossing ours).
    std::unique_ptr<Dialog> m_replacedDialog;

    bool m_cancelRequested = false;
    bool m_provisionalSeen = false;
    bool m_localHold = false;
    bool m_remoteHold = false;
    bool m_muted = false;
    bool m_reinvitePending = false;
    // A re-INVITE (or an UPDATE with an offer) of the far end that has no final response yet.
    bool m_remoteReinvitePending = false;
    bool m_referPending = false;
    // The REFER from the far end whose outcome is owed (its CSeq), and whether a handler took it on.
    std::optional<quint32> m_transferOwed;
    bool m_transferTaken = false;

    bool m_sessionTimerOn = false;
    bool m_weRefresh = false;
    int m_sessionExpires = kSessionExpiresSeconds;

    QString m_pendingDtmf;
    int m_dtmfDurationMs = kDefaultDtmfDurationMs;

    Timer m_noAnswerTimer;
    Timer m_ackTimer;
    Timer m_answerRetransmitTimer;
    Timer m_sessionTimer;
    Timer m_glareTimer;
    Timer m_dtmfTimer;
    Timer m_cancelTimer;
};

} // namespace merovox::sipua
