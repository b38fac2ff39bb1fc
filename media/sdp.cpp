/*
 * Reads and rewrites SDP texts. Each public function parses its text into a message it owns, reads
 * or edits the first audio section (completing a description edits all sections), and prints the
 * result. An edit that cannot be made, because a text does not parse or lacks what is needed,
 * gives the input text back unchanged. The getters return const pointers into the message; the
 * edits cast that away, which is sound because the message belongs to the call and is not const
 * itself.
 */
#include "sdp.h"

#include "icecandidate.h"

#include <gst/sdp/sdp.h>
#include <memory>

namespace merovox::media::sdp {

namespace {

struct MessageFree {
    void operator()(GstSDPMessage* message) const { gst_sdp_message_free(message); }
};
using Message = std::unique_ptr<GstSDPMessage, MessageFree>;

// Null stands for every text that is no use as a description: empty, unreadable, or without a
// single media section.
Message parse(const QString& text) {
    GstSDPMessage* message = nullptr;
    const QByteArray utf8 = text.toUtf8();
    // GStreamer's reader takes the text up to its first NUL and asserts on an empty one (a critical in the
    // log) instead of refusing it.
    if (qstrlen(utf8.constData()) == 0)
        return nullptr;
    if (gst_sdp_message_new_from_text(utf8.constData(), &message) != GST_SDP_OK)
        return nullptr;
    // Owned from here on, so the return for a message without media frees it too.
    Message parsed(message);
    if (gst_sdp_message_medias_len(message) == 0)
        return nullptr;
    return parsed;
}

// GStreamer allocates the text and leaves it to the caller to free, hence the copy before g_free.
QString toText(const GstSDPMessage* message) {
    gchar* text = gst_sdp_message_as_text(message);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// The result points into `message` and is valid only as long as that lives. A section with port 0
// is returned like any other; callers to whom that matters check the port themselves.
const GstSDPMedia* firstAudio(const GstSDPMessage* message) {
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "audio") == 0)
            return media;
    }
    return nullptr;
}

// One parsed rtpmap value. `line` keeps it whole, payload type included, so that it can be copied
// into another description as it stands.
struct RtpMap {
    int payloadType = -1;
    QString encodingName;
    int clockRate = 0;
    QString line;
};

// Goes through the rtpmap values until one names `payloadType`. "111 opus/48000/2" gives 111,
// "OPUS" and 48000; the channel count remains only in `line`. A value without a clock rate gives
// 0.
std::optional<RtpMap> rtpMap(const GstSDPMedia* media, int payloadType) {
    for (guint i = 0;; ++i) {
        const gchar* value = gst_sdp_media_get_attribute_val_n(media, "rtpmap", i);
        if (!value)
            return std::nullopt;
        const QString line = QString::fromUtf8(value);
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 2 || parts[0].toInt() != payloadType)
            continue;
        const QStringList encoding = parts[1].split(QLatin1Char('/'));
        return RtpMap{payloadType, encoding.value(0).toUpper(), encoding.value(1).toInt(), line};
    }
}

// Returns the whole value with the payload type in front, ready to be added as an attribute again.
std::optional<QString> fmtpOf(const GstSDPMedia* media, int payloadType) {
    for (guint i = 0;; ++i) {
        const gchar* value = gst_sdp_media_get_attribute_val_n(media, "fmtp", i);
        if (!value)
            return std::nullopt;
        const QString line = QString::fromUtf8(value);
        if (line.section(QLatin1Char(' '), 0, 0).toInt() == payloadType)
            return line;
    }
}

// Telephone events run on the clock of the audio they go with, so the rate has to match: with 101
// at 8000 and 110 at 48000, a rate of 48000 finds 110. Only payload types listed on the m-line are
// looked at.
std::optional<RtpMap> telephoneEvent(const GstSDPMedia* media, int clockRate) {
    for (guint i = 0; i < gst_sdp_media_formats_len(media); ++i) {
        const auto map = rtpMap(media, QString::fromUtf8(gst_sdp_media_get_format(media, i)).toInt());
        if (map && map->encodingName == QLatin1String("TELEPHONE-EVENT") && map->clockRate == clockRate)
            return map;
    }
    return std::nullopt;
}

// RTP payload types are 7 bits (RFC 3550 section 5.1).
bool isPayloadType(int payloadType) {
    return payloadType >= 0 && payloadType <= 127;
}

// Text that is not a number gives -1, which isPayloadType refuses. Without the `ok` check it would
// read as 0, which is PCMU.
int formatAt(const GstSDPMedia* media, guint index) {
    bool ok = false;
    const int payloadType = QString::fromUtf8(gst_sdp_media_get_format(media, index)).toInt(&ok);
    return ok ? payloadType : -1;
}

} // namespace

bool isValid(const QString& text) {
    return parse(text) != nullptr;
}

bool offersUsableAudio(const QString& offer) {
    const Message message = parse(offer);
    const GstSDPMedia* media = message ? firstAudio(message.get()) : nullptr;
    // Port 0 marks a media section as rejected or switched off.
    if (!media || gst_sdp_media_get_port(media) == 0)
        return false;
    for (guint i = 0; i < gst_sdp_media_formats_len(media); ++i) {
        const int payloadType = formatAt(media, i);
        if (!isPayloadType(payloadType))
            continue;
        // Formats 0 and 8 are PCMU and PCMA without an rtpmap line (RFC 3551).
        const auto map = rtpMap(media, payloadType);
        const QString name = map ? map->encodingName
                                 : payloadType == 0 ? QStringLiteral("PCMU")
                                 : payloadType == 8 ? QStringLiteral("PCMA")
                                                    : QString();
        // The default rate matters only for formats 0 and 8; any other without an rtpmap has an
        // empty name and matches nothing.
        const int rate = map ? map->clockRate : 8000;
        if ((name == QLatin1String("OPUS") && rate == 48000) ||
            ((name == QLatin1String("PCMU") || name == QLatin1String("PCMA")) && rate == 8000))
            return true;
    }
    return false;
}

// Takes the first format in the answer's order that has an rtpmap line and is not a telephone
// event. For "111 110" with opus/48000 and telephone-event/48000 the result is OPUS on 111, with
// 110 as its event payload type.
std::optional<NegotiatedCodec> negotiatedCodec(const QString& answer) {
    const Message message = parse(answer);
    const GstSDPMedia* media = message ? firstAudio(message.get()) : nullptr;
    if (!media || gst_sdp_media_get_port(media) == 0)
        return std::nullopt;
    for (guint i = 0; i < gst_sdp_media_formats_len(media); ++i) {
        const int payloadType = formatAt(media, i);
        const auto map = isPayloadType(payloadType) ? rtpMap(media, payloadType) : std::nullopt;
        if (!map || map->encodingName == QLatin1String("TELEPHONE-EVENT"))
            continue;
        NegotiatedCodec codec{map->encodingName, map->payloadType, map->clockRate, std::nullopt};
        // Looked up at the codec's own clock rate; events listed only at another rate leave the
        // field unset.
        if (const auto event = telephoneEvent(media, map->clockRate))
            codec.telephoneEventPayloadType = event->payloadType;
        return codec;
    }
    return std::nullopt;
}

namespace {

// SendRecv leaves the switch for the common return, which also serves as the fallback.
constexpr const char* directionName(MediaDirection direction) {
    switch (direction) {
    case MediaDirection::SendOnly:
        return "sendonly";
    case MediaDirection::RecvOnly:
        return "recvonly";
    case MediaDirection::Inactive:
        return "inactive";
    case MediaDirection::SendRecv:
        break;
    }
    return "sendrecv";
}

// Replaces (or adds) the attribute `name` of the first audio m-line, dropping those listed in `alternatives`.
QString withAudioAttribute(const QString& text, const char* name, const QByteArray& value,
                           std::initializer_list<const char*> alternatives) {
    Message message = parse(text);
    const GstSDPMedia* audio = message ? firstAudio(message.get()) : nullptr;
    if (!audio)
        return text;
    auto* media = const_cast<GstSDPMedia*>(audio);
    for (const char* alternative : alternatives) {
        // Counts down because removing an attribute moves the later ones to lower indexes. The
        // same holds for the session's attributes below.
        for (int i = int(gst_sdp_media_attributes_len(media)) - 1; i >= 0; --i) {
            if (g_strcmp0(gst_sdp_media_get_attribute(media, guint(i))->key, alternative) == 0)
                gst_sdp_media_remove_attribute(media, guint(i));
        }
    }
    // The directions are flags without a value, which is what null stands for here.
    gst_sdp_media_add_attribute(media, name, value.isEmpty() ? nullptr : value.constData());
    // The session level may state the same attribute as a default, so it is removed there as well
    // and the audio section's own line is what counts.
    for (const char* alternative : alternatives) {
        for (int i = int(gst_sdp_message_attributes_len(message.get())) - 1; i >= 0; --i) {
            if (g_strcmp0(gst_sdp_message_get_attribute(message.get(), guint(i))->key, alternative) == 0)
                gst_sdp_message_remove_attribute(message.get(), guint(i));
        }
    }
    return toText(message.get());
}

} // namespace

// All four directions are listed as alternatives, so whichever was there goes before the new one
// is added.
QString withDirection(const QString& text, MediaDirection direction) {
    return withAudioAttribute(text, directionName(direction), {},
                              {"sendrecv", "sendonly", "recvonly", "inactive"});
}

QString setupRole(const QString& text) {
    const Message message = parse(text);
    const GstSDPMedia* audio = message ? firstAudio(message.get()) : nullptr;
    const gchar* role = audio ? gst_sdp_media_get_attribute_val(audio, "setup") : nullptr;
    // The audio section's own value wins; the session's is the default for sections without one.
    // If neither exists, the null pointer becomes an empty string.
    if (!role && message)
        role = gst_sdp_message_get_attribute_val(message.get(), "setup");
    return QString::fromUtf8(role);
}

// The attribute is its own alternative, so the old role is removed rather than joined by a second
// line.
QString withSetupRole(const QString& text, const QString& role) {
    return withAudioAttribute(text, "setup", role.toUtf8(), {"setup"});
}

// Adds the telephone event format of `source` to a description that settled on a codec without
// one. If the codec is OPUS at 48000 and the source lists 101 at 8000 and 110 at 48000, 110 is
// added with its rtpmap and fmtp.
QString withTelephoneEvent(const QString& description, const QString& source) {
    Message descriptionMessage = parse(description);
    const Message sourceMessage = parse(source);
    if (!descriptionMessage || !sourceMessage)
        return description;
    const GstSDPMedia* sourceAudio = firstAudio(sourceMessage.get());
    const GstSDPMedia* audio = firstAudio(descriptionMessage.get());
    const auto codec = negotiatedCodec(description);
    // Nothing is added when the description already has events at the codec's rate, so a second
    // call changes nothing.
    if (!sourceAudio || !audio || !codec || codec->telephoneEventPayloadType)
        return description;
    const auto event = telephoneEvent(sourceAudio, codec->clockRate);
    if (!event)
        return description;

    // The section is recognised by its address, which works because `audio` points into this same
    // message.
    for (guint i = 0; i < gst_sdp_message_medias_len(descriptionMessage.get()); ++i) {
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(descriptionMessage.get(), i));
        if (media != audio)
            continue;
        gst_sdp_media_add_format(media, QByteArray::number(event->payloadType).constData());
        gst_sdp_media_add_attribute(media, "rtpmap", event->line.toUtf8().constData());
        // A source without an fmtp line gets the events 0 to 15, the sixteen DTMF keys: "110 0-15"
        // for payload type 110.
        const QString fmtp =
            fmtpOf(sourceAudio, event->payloadType).value_or(QStringLiteral("%1 0-15").arg(event->payloadType));
        gst_sdp_media_add_attribute(media, "fmtp", fmtp.toUtf8().constData());
    }
    return toText(descriptionMessage.get());
}

namespace {

// Static payload types may stand without an rtpmap line (RFC 3551); a dynamic one without it names nothing.
QString encodingKey(const GstSDPMedia* media, int payloadType) {
    // Makes formats of two descriptions comparable: a listed PCMU gives "PCMU/8000" with or
    // without its rtpmap line.
    if (const auto map = rtpMap(media, payloadType))
        return QStringLiteral("%1/%2").arg(map->encodingName).arg(map->clockRate);
    if (payloadType == 0)
        return QStringLiteral("PCMU/8000");
    if (payloadType == 8)
        return QStringLiteral("PCMA/8000");
    // Another static type is known by its number alone, so 9 gives "9". The empty key of a dynamic
    // type such as 111 tells the caller to skip it.
    return payloadType < 96 ? QString::number(payloadType) : QString();
}

bool listsFormat(const GstSDPMedia* media, int payloadType) {
    for (guint i = 0; i < gst_sdp_media_formats_len(media); ++i) {
        if (formatAt(media, i) == payloadType)
            return true;
    }
    return false;
}

// The payload type an rtpmap, fmtp or rtcp-fb value names, or -1 for other attributes.
int attributePayloadType(const GstSDPAttribute* attribute) {
    // "111 transport-cc" gives 111. Feedback for all formats, "* nack", has no number and gives
    // -1, so withAgreedFormats leaves it in place.
    for (const char* key : {"rtpmap", "fmtp", "rtcp-fb"}) {
        if (g_strcmp0(attribute->key, key) == 0) {
            bool ok = false;
            const QString named = QString::fromUtf8(attribute->value).section(QLatin1Char(' '), 0, 0);
            const int payloadType = named.toInt(&ok);
            return ok ? payloadType : -1;
        }
    }
    return -1;
}

} // namespace

// Limits the audio section of `offer` to the formats on which the two current descriptions agree.
// If the local one lists 111 (Opus), 0 and 110, and the remote one 0, 111 and 8, the result lists
// 0 and 111, in the remote side's order.
QString withAgreedFormats(const QString& offer, const QString& currentLocal, const QString& currentRemote) {
    Message offerMessage = parse(offer);
    const Message localMessage = parse(currentLocal);
    const Message remoteMessage = parse(currentRemote);
    if (!offerMessage || !localMessage || !remoteMessage)
        return offer;
    const GstSDPMedia* local = firstAudio(localMessage.get());
    const GstSDPMedia* remote = firstAudio(remoteMessage.get());
    auto* audio = const_cast<GstSDPMedia*>(firstAudio(offerMessage.get()));
    if (!local || !remote || !audio)
        return offer;

    QList<int> agreed;
    bool codecAgreed = false;
    for (guint i = 0; i < gst_sdp_media_formats_len(remote); ++i) {
        const int payloadType = formatAt(remote, i);
        const QString key = isPayloadType(payloadType) ? encodingKey(remote, payloadType) : QString();
        // A shared number is not enough: 96 may name one codec here and another there, so the keys
        // must match too. A format listed twice is taken once.
        if (key.isEmpty() || !listsFormat(local, payloadType) || encodingKey(local, payloadType) != key ||
            agreed.contains(payloadType))
            continue;
        agreed.append(payloadType);
        codecAgreed = codecAgreed || !key.startsWith(QLatin1String("TELEPHONE-EVENT/"));
    }
    // Telephone events alone carry no audio, so without an agreed codec the offer stays as it was.
    if (!codecAgreed)
        return offer;

    // All formats go and the agreed ones are added afresh, because their order on the m-line
    // states the preference.
    while (gst_sdp_media_formats_len(audio) > 0)
        gst_sdp_media_remove_format(audio, 0);
    // Attributes that name no payload type, such as the direction or the ICE and DTLS lines, give
    // -1 and stay.
    for (int i = int(gst_sdp_media_attributes_len(audio)) - 1; i >= 0; --i) {
        const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(audio, guint(i));
        const int payloadType = attributePayloadType(attribute);
        // Feedback of a kept format stays; its rtpmap and fmtp come from the session below.
        if (payloadType >= 0 && (g_strcmp0(attribute->key, "rtcp-fb") != 0 || !agreed.contains(payloadType)))
            gst_sdp_media_remove_attribute(audio, guint(i));
    }
    for (const int payloadType : agreed) {
        gst_sdp_media_add_format(audio, QByteArray::number(payloadType).constData());
        // The local line is preferred and the remote one fills in. A static type may have neither
        // and then stands on the m-line alone.
        auto map = rtpMap(local, payloadType);
        if (!map)
            map = rtpMap(remote, payloadType);
        if (map)
            gst_sdp_media_add_attribute(audio, "rtpmap", map->line.toUtf8().constData());
        // The fmtp line follows the same preference, separately from the rtpmap.
        const auto fmtp = fmtpOf(local, payloadType);
        if (const auto line = fmtp ? fmtp : fmtpOf(remote, payloadType))
            gst_sdp_media_add_attribute(audio, "fmtp", line->toUtf8().constData());
    }
    return toText(offerMessage.get());
}

namespace {

void addCandidates(GstSDPMessage* message, const QList<LocalCandidate>& candidates) {
    for (const LocalCandidate& candidate : candidates) {
        // A candidate for a section the message does not have is skipped. The sign is tested
        // first, as the cast would turn a negative index into a large one.
        if (candidate.mlineIndex < 0 ||
            static_cast<guint>(candidate.mlineIndex) >= gst_sdp_message_medias_len(message))
            continue;
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(message, candidate.mlineIndex));
        // Takes everything after the first colon, so the colons of an IPv6 address stay in the
        // value.
        const QByteArray value = candidate.attribute.section(QLatin1Char(':'), 1).toUtf8();
        bool present = false;
        // Compares the full text with each candidate already in the section, so one that is
        // already there, or given twice, is listed once.
        for (guint i = 0; const gchar* existing = gst_sdp_media_get_attribute_val_n(media, "candidate", i);
             ++i)
            present = present || value == existing;
        if (!present)
            gst_sdp_media_add_attribute(media, "candidate", value.constData());
    }
}

// Writes the address and port of the default candidate into the m-line and its c-line. It reads
// the candidates from the section itself, so they have to be added before; if none is chosen, port
// and connection stay as they were.
void stateDefaultCandidate(GstSDPMedia* media) {
    QList<ice::Candidate> listed;
    for (guint i = 0; const gchar* value = gst_sdp_media_get_attribute_val_n(media, "candidate", i); ++i) {
        if (const auto candidate = ice::parseCandidate(QString::fromUtf8(value)))
            listed.append(*candidate);
    }
    const auto chosen = ice::defaultCandidate(listed);
    if (!chosen)
        return;
    gst_sdp_media_set_port_info(media, guint(chosen->port), gst_sdp_media_get_num_ports(media));
    // The old connection lines would otherwise stand beside the new one and name another address.
    while (gst_sdp_media_connections_len(media) > 0)
        gst_sdp_media_remove_connection(media, 0);
    // The two zeros are the TTL and the address count, which belong to multicast addresses.
    gst_sdp_media_add_connection(media, "IN", chosen->isIpv6() ? "IP6" : "IP4",
                                 chosen->address.toUtf8().constData(), 0, 0);
}

// Drops the "trickle" option (RFC 8840) from the ice-options among `count` attributes, which `at` reads,
// `remove` removes and `add` adds, at the session or at a media level.
template <typename At, typename Remove, typename Add>
void dropTrickle(guint count, At at, Remove remove, Add add) {
    // Collected first and added after the loop, so that no new attribute disturbs the indexes
    // being counted down.
    QList<QByteArray> kept;
    for (int i = int(count) - 1; i >= 0; --i) {
        const GstSDPAttribute* attribute = at(guint(i));
        if (g_strcmp0(attribute->key, "ice-options") != 0)
            continue;
        QList<QByteArray> options = QByteArray(attribute->value).split(' ');
        // An attribute without the option is left untouched. "trickle ice2" is replaced by "ice2",
        // and a lone "trickle" disappears with its line.
        if (!options.removeAll("trickle"))
            continue;
        // Repeated spaces split into empty entries, which would keep an otherwise empty list from
        // counting as empty.
        options.removeAll(QByteArray());
        remove(guint(i));
        if (!options.isEmpty())
            kept.append(options.join(' '));
    }
    for (const QByteArray& options : kept)
        add(options.constData());
}

} // namespace

// Puts the gathered candidates into the text and makes the rest agree with them: default address
// and port per section, and no trickle option at either level. With an empty list, the candidates
// already in the text serve for the defaults.
QString completed(const QString& text, const QList<LocalCandidate>& candidates) {
    Message message = parse(text);
    if (!message)
        return text;
    GstSDPMessage* sdp = message.get();
    // Comes before the loop below, whose choice of default candidate includes those added here.
    addCandidates(sdp, candidates);
    dropTrickle(
        gst_sdp_message_attributes_len(sdp), [sdp](guint i) { return gst_sdp_message_get_attribute(sdp, i); },
        [sdp](guint i) { gst_sdp_message_remove_attribute(sdp, i); },
        [sdp](const char* options) { gst_sdp_message_add_attribute(sdp, "ice-options", options); });
    for (guint m = 0; m < gst_sdp_message_medias_len(sdp); ++m) {
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, m));
        stateDefaultCandidate(media);
        dropTrickle(
            gst_sdp_media_attributes_len(media),
            [media](guint i) { return gst_sdp_media_get_attribute(media, i); },
            [media](guint i) { gst_sdp_media_remove_attribute(media, i); },
            [media](const char* options) { gst_sdp_media_add_attribute(media, "ice-options", options); });
    }
    return toText(sdp);
}

} // namespace merovox::media::sdp
