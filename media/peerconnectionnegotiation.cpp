/*
 * Turns webrtcbin's descriptions into the session text the far end sees, and feeds the far end's
 * text back in. A local description passes through createDescription, onDescriptionCreated and
 * onLocalDescriptionSet, then waits on gathering until deliverDescription hands it over; a remote
 * one passes through setRemoteDescription and onRemoteDescriptionSet. Promise replies are read
 * where webrtcbin delivers them, and their results are posted over the bridge before they touch
 * the connection's state. A remote offer has to be applied before createAnswer, which builds on
 * the remoteOffer and remoteStated it leaves.
 */
#include "peerconnectionprivate.h"
#include "remotecandidates.h"

#include <QtCore/QPointer>
#include <gst/sdp/sdp.h>
#include <telephony/sdpreading.h>

namespace merovox::media {

namespace {

// Telephone events are listed once per clock rate because they share the timestamps of the audio
// they accompany: 48000 goes with Opus, 8000 with PCMU and PCMA.
constexpr auto OfferedCodecs =
    "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111,"
    "encoding-params=(string)2,minptime=(string)10,useinbandfec=(string)1;"
    "application/x-rtp,media=audio,encoding-name=PCMU,clock-rate=8000,payload=0;"
    "application/x-rtp,media=audio,encoding-name=PCMA,clock-rate=8000,payload=8;"
    "application/x-rtp,media=audio,encoding-name=TELEPHONE-EVENT,clock-rate=48000,"
    "payload=101;"
    "application/x-rtp,media=audio,encoding-name=TELEPHONE-EVENT,clock-rate=8000,"
    "payload=126";

// An answer takes the payload types of the offer, so its preferences name codecs only.
constexpr auto AnsweredCodecs = "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000;"
                                "application/x-rtp,media=audio,encoding-name=PCMU,clock-rate=8000;"
                                "application/x-rtp,media=audio,encoding-name=PCMA,clock-rate=8000";

QString descriptionText(GstWebRTCSessionDescription* description) {
    if (!description)
        return {};
    gchar* text = gst_sdp_message_as_text(description->sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// Returns an empty string for success, which includes a reply without an "error" field. The
// promise stays the caller's to unref, and any result has to be taken from the reply before that.
QString promiseError(GstPromise* promise) {
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        return QStringLiteral("interrupted");
    const GstStructure* reply = gst_promise_get_reply(promise);
    GError* error = nullptr;
    if (reply && gst_structure_has_field(reply, "error"))
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    if (!error)
        return {};
    // gst_structure_get handed out a copy of the error, so it is freed here apart from the reply.
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

} // namespace

// The property getter returns a copy that belongs to the caller. While webrtcbin has no such
// description the result is an empty string.
QString descriptionProperty(GstElement* webrtc, const char* property) {
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(webrtc, property, &description, nullptr);
    const QString text = descriptionText(description);
    if (description)
        gst_webrtc_session_description_free(description);
    return text;
}

// Only the first call counts: a connection that began by answering keeps the answer's preferences
// when it later makes an offer.
void PeerConnection::Private::chooseCodecs(const char* preferences) {
    if (codecsChosen)
        return;
    codecsChosen = true;
    GstCaps* caps = gst_caps_from_string(preferences);
    g_object_set(transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
}

void PeerConnection::createOffer(DescriptionCallback done) {
    d->chooseCodecs(OfferedCodecs);
    d->createDescription(true, std::move(done));
}

void PeerConnection::createAnswer(DescriptionCallback done) {
    // No codecs are chosen here, since setRemoteDescription did so when it took the offer.
    d->createDescription(false, std::move(done));
}

// Refusals call `done` at once, before this method returns. Otherwise `done` is kept in
// pendingDescription, which also marks a description as under way until it is delivered.
void PeerConnection::Private::createDescription(bool offer, DescriptionCallback done) {
    if (closed || failed) {
        done({{}, closed ? QStringLiteral("closed") : QStringLiteral("the call media has failed")});
        return;
    }
    if (pendingDescription) {
        done({{}, QStringLiteral("a description is already being made")});
        return;
    }
    pendingDescription = std::move(done);
    gathering.begin();
    // An offer states our wish as it is; an answer has to fit what the far end stated, so
    // remoteStated must already be current.
    localStated = offer ? requested : answerDirection(remoteStated, requested);
    GstPromise* created = promise([offer](Private* d, GstPromise* promise) {
        const QString error = promiseError(promise);
        GstWebRTCSessionDescription* description = nullptr;
        if (error.isEmpty()) {
            gst_structure_get(gst_promise_get_reply(promise), offer ? "offer" : "answer",
                              GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        }
        // The description taken above is a copy, so it outlives the promise and its reply.
        gst_promise_unref(promise);
        std::shared_ptr<GstWebRTCSessionDescription> owned(description,
                                                           [](GstWebRTCSessionDescription* made) {
                                                               // A shared_ptr with its own deleter calls it for a
                                                               // null pointer too, which is what a failed creation
                                                               // leaves.
                                                               if (made)
                                                                   gst_webrtc_session_description_free(made);
                                                           });
        d->bridge->post([d, offer, owned, error] { d->onDescriptionCreated(offer, owned.get(), error); });
    });
    g_signal_emit_by_name(webrtc, offer ? "create-offer" : "create-answer", nullptr, created);
}

// The description is only borrowed: the posted closure owns it and frees it after this call.
void PeerConnection::Private::onDescriptionCreated(bool offer, GstWebRTCSessionDescription* description,
                                                   const QString& error) {
    if (!error.isEmpty() || !description) {
        fail(error.isEmpty() ? QStringLiteral("no description was made") : error);
        return;
    }
    GstWebRTCSessionDescription* local = description;
    GstWebRTCSessionDescription* munged = nullptr;
    const QString created = descriptionText(description);
    QString completed;
    if (offer) {
        // An offer made again keeps the formats the call agreed on: webrtcbin would build it from its codec
        // preferences, and a changed list makes the far end (or a relay) switch codecs or transcode.
        completed = sdp::withAgreedFormats(created, descriptionProperty(webrtc, "current-local-description"),
                                           descriptionProperty(webrtc, "current-remote-description"));
    } else {
        // AnsweredCodecs lists no telephone events, so they are added to the answer here, guided
        // by the offer.
        completed = sdp::withTelephoneEvent(created, remoteOffer);
        // Empty on the first answer: webrtcbin's own choice then stands, and onLocalDescriptionSet
        // records it.
        if (!dtlsRole.isEmpty())
            completed = sdp::withSetupRole(completed, dtlsRole);
    }
    GstSDPMessage* message = nullptr;
    // Text that was not changed, or that does not parse again, leaves webrtcbin's own description
    // in use.
    if (completed != created &&
        gst_sdp_message_new_from_text(completed.toUtf8().constData(), &message) == GST_SDP_OK) {
        munged = gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER,
                                                    message);
        local = munged;
    }
    gathering.settingLocal();
    g_signal_emit_by_name(webrtc, "set-local-description", local,
                          promise([offer](Private* d, GstPromise* promise) {
                              const QString error = promiseError(promise);
                              gst_promise_unref(promise);
                              d->bridge->post([d, offer, error] { d->onLocalDescriptionSet(offer, error); });
                          }));
    // webrtcbin keeps its own copy, so this one can go once the signal returns.
    if (munged)
        gst_webrtc_session_description_free(munged);
}

void PeerConnection::Private::onLocalDescriptionSet(bool offer, const QString& error) {
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    // Our answer settles the codec now; after our offer that waits for the far end's answer in
    // onRemoteDescriptionSet.
    if (!offer) {
        const QString answer = descriptionProperty(webrtc, "local-description");
        if (dtlsRole.isEmpty())
            dtlsRole = sdp::setupRole(answer);
        if (const QString reason = negotiated(answer); !reason.isEmpty()) {
            fail(reason);
            return;
        }
    }
    gathering.localSet();
}

void PeerConnection::setRemoteDescription(SdpType type, const QString& text, CompletionCallback done) {
    if (d->closed) {
        done(QStringLiteral("closed"));
        return;
    }
    // A stored completion means webrtcbin has not yet replied about the previous remote
    // description.
    if (d->remoteDone) {
        done(QStringLiteral("a remote description is already being applied"));
        return;
    }
    GstSDPMessage* message = nullptr;
    if (!sdp::isValid(text)) {
        done(QStringLiteral("the session description cannot be read"));
        return;
    }
    if (type == SdpType::Offer && !sdp::offersUsableAudio(text)) {
        done(QStringLiteral("the offer has no audio stream in a codec of ours"));
        return;
    }
    if (type == SdpType::Offer) {
        d->remoteOffer = text;
        d->chooseCodecs(AnsweredCodecs);
    } else if (d->dtlsRole.isEmpty()) {
        // The two ends take opposite DTLS roles: an answer saying "active" makes us "passive", and
        // one saying "passive" or naming no role makes us "active".
        const QString remoteRole = sdp::setupRole(text);
        d->dtlsRole =
            remoteRole == QLatin1String("active") ? QStringLiteral("passive") : QStringLiteral("active");
    }
    // A description naming another certificate than the one the call's DTLS runs with ends the call.
    if (d->certificates.expect(dtls::remoteFingerprints(text)) == dtls::CertificateCheck::Verdict::Mismatch) {
        const QString reason = d->certificates.failure();
        // The callback may delete this connection and `d` with it, so the pointer is checked
        // before `d` is used again.
        const QPointer<PeerConnection> alive(this);
        done(reason);
        if (alive)
            d->fail(reason);
        return;
    }
    // Read from the untouched text, because the copy made next for webrtcbin says sendrecv
    // whatever the far end wrote.
    d->remoteStated = telephony::audioDirection(text.toUtf8());
    const QString applied = sdp::withDirection(
        sdp::withUsableCandidates(text, sdp::localBroadcastAddresses()), MediaDirection::SendRecv);
    if (gst_sdp_message_new_from_text(applied.toUtf8().constData(), &message) != GST_SDP_OK) {
        done(QStringLiteral("the session description cannot be read"));
        return;
    }
    // Stored only after the last early return, so a refused description does not block the next
    // one, and before the signal, whose reply looks for it.
    d->remoteDone = std::move(done);
    d->remoteType = type;
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
        type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    g_signal_emit_by_name(d->webrtc, "set-remote-description", description,
                          d->promise([](Private* d, GstPromise* promise) {
                              const QString error = promiseError(promise);
                              gst_promise_unref(promise);
                              d->bridge->post([d, error] { d->onRemoteDescriptionSet(error); });
                          }));
    gst_webrtc_session_description_free(description);
}

void PeerConnection::Private::onRemoteDescriptionSet(const QString& error) {
    // Emptied before the call, so the completion may itself apply another remote description.
    const CompletionCallback done = std::exchange(remoteDone, nullptr);
    QString reason;
    if (error.isEmpty() && remoteType == SdpType::Answer)
        reason = negotiated(descriptionProperty(webrtc, "remote-description"));
    // The completion may end the call and delete this connection.
    const QPointer<PeerConnection> alive(q);
    if (done)
        done(error.isEmpty() ? reason : error);
    // Only a failed negotiation ends the call here; an error from webrtcbin goes to the completion
    // alone.
    if (alive && !reason.isEmpty())
        fail(reason);
}

// Empty means success. The send branch is built for the first answer's codec and kept; later
// answers only apply their directions again.
QString PeerConnection::Private::negotiated(const QString& answer) {
    const auto codec = sdp::negotiatedCodec(answer);
    if (!codec)
        return QStringLiteral("no audio codec in common");
    if (!send) {
        if (!capture)
            return QStringLiteral("the microphone could not be opened");
        send = SendBranch::create(GST_BIN(pipeline), capture->output(), webrtcSink, *codec);
        if (!send)
            return QStringLiteral("no encoder for ") + codec->encodingName;
    }
    applyDirections();
    return {};
}

// Needs the send branch, so negotiated() calls it last. Example: if we offer sendonly and the far
// end answers recvonly, the stated directions would let our audio out, but `holding` stops it, and
// playback is muted because localStated does not receive.
void PeerConnection::Private::applyDirections() {
    // A side that holds the call (asks not to receive) stops its microphone too.
    const bool holding = !receives(requested);
    send->setSending(sends(localStated) && receives(remoteStated) && !holding);
    g_object_set(playback.gate, "mute", !(receives(localStated) && sends(remoteStated)), nullptr);
}

// Adds the candidates found so far and replaces webrtcbin's constant sendrecv with the direction
// we really state.
QString PeerConnection::Private::outgoing(const QString& description) const {
    return sdp::withDirection(sdp::completed(description, candidates), localStated);
}

void PeerConnection::Private::onCandidate(int mlineIndex, const QString& candidate) {
    // Stored first, so a delivery that follows from candidateFound() already contains this
    // candidate.
    candidates.append({mlineIndex, candidate});
    gathering.candidateFound();
}

void PeerConnection::Private::deliverDescription() {
    // Nothing is waiting, for instance because the description has already been delivered.
    if (!pendingDescription)
        return;
    const QString text = outgoing(descriptionProperty(webrtc, "local-description"));
    // Cleared before the call, so the callback can ask for another description without being
    // refused as busy.
    std::exchange(pendingDescription, nullptr)(Description{text, {}});
}

// Built anew on each call, so it also holds candidates that arrived after delivery; a null string
// once teardown has cleared webrtc.
QString PeerConnection::localDescription() const {
    return d->webrtc ? d->outgoing(descriptionProperty(d->webrtc, "local-description")) : QString();
}

} // namespace merovox::media
