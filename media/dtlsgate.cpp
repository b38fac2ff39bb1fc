/*
 * Recognises the DTLS elements as they are added and puts a probe on the network-side pad of each.
 * A decoder's notify stores the peer's PEM under its connection id; when an encoder with the same
 * id becomes connected, that PEM is looked up and submitted to the check. The probes ask the check
 * again for each packet or list, so media starts to pass without any probe being removed. The
 * mutex guards only the table of certificates.
 */
#include "dtlsgate.h"

namespace merovox::media {

namespace {

// RFC 7983 section 7: a first byte of 128 to 191 is RTP or RTCP (here SRTP and SRTCP); DTLS is 20 to 63.
bool isSrtp(GstBuffer* buffer) {
    // An empty buffer yields no byte and so doesn't count as SRTP.
    guint8 first = 0;
    return gst_buffer_extract(buffer, 0, &first, 1) == 1 && first >= 128 && first <= 191;
}

QByteArray stringProperty(GstElement* element, const char* name) {
    gchar* value = nullptr;
    g_object_get(element, name, &value, nullptr);
    // g_object_get hands over a copy that must be freed here; a null string becomes an empty
    // array.
    QByteArray result(value);
    g_free(value);
    return result;
}

const char* factoryName(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory ? GST_OBJECT_NAME(factory) : nullptr;
}

bool isConnected(GstElement* encoder) {
    // The state is compared by its enum nick, looked up at run time; an element without such an
    // enum property counts as not connected.
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), "connection-state");
    if (!spec || !G_IS_PARAM_SPEC_ENUM(spec))
        return false;
    gint state = 0;
    g_object_get(encoder, "connection-state", &state, nullptr);
    const GEnumValue* value = g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, state);
    return value && g_strcmp0(value->value_nick, "connected") == 0;
}

} // namespace

DtlsGate::DtlsGate(dtls::CertificateCheck& check, std::function<void()> onMismatch)
    : m_check(check)
    , m_onMismatch(std::move(onMismatch)) {}

void DtlsGate::watch(GstElement* pipeline) {
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&DtlsGate::onElementAdded), this);
}

void DtlsGate::stop(GstElement* pipeline) {
    // Removes only the handler on the pipeline itself. The handlers and probes on elements already
    // seen still point at this gate, so it must outlive their use.
    g_signal_handlers_disconnect_by_data(pipeline, this);
}

void DtlsGate::onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    auto* gate = static_cast<DtlsGate*>(data);
    const char* kind = factoryName(element);
    if (g_strcmp0(kind, "dtlssrtpenc") == 0) {
        // On the source pad the packets are already encrypted and mixed with DTLS records, which
        // isSrtp tells apart by the first byte.
        gate->holdUntilVerified(element, "src");
        // A swapped connection passes the user data first and the instance last, hence the order
        // of the lambda's parameters.
        g_signal_connect_swapped(element, "notify::connection-state",
                                 G_CALLBACK(+[](DtlsGate* gate, GParamSpec*, GstElement* encoder) {
                                     gate->onEncoderState(encoder);
                                 }),
                                 gate);
    } else if (g_strcmp0(kind, "dtlssrtpdec") == 0) {
        gate->holdUntilVerified(element, "sink");
        g_signal_connect_swapped(element, "notify::peer-pem",
                                 G_CALLBACK(+[](DtlsGate* gate, GParamSpec*, GstElement* decoder) {
                                     gate->onPeerCertificate(decoder);
                                 }),
                                 gate);
    }
}

void DtlsGate::holdUntilVerified(GstElement* element, const char* padName) {
    GstPad* pad = gst_element_get_static_pad(element, padName);
    if (!pad)
        return;
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            if (static_cast<DtlsGate*>(data)->m_check.isVerified())
                return GST_PAD_PROBE_OK;
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
                return isSrtp(GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
            // Making the list writable may replace it with a copy, so the result must go back into
            // the probe info before it is changed.
            GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
            GST_PAD_PROBE_INFO_DATA(info) = list;
            gst_buffer_list_foreach(
                list,
                [](GstBuffer** buffer, guint, gpointer) -> gboolean {
                    // A buffer set to null is taken out of the list: one DTLS record and two SRTP
                    // packets go on as a list of one.
                    if (isSrtp(*buffer))
                        gst_clear_buffer(buffer);
                    return TRUE;
                },
                nullptr);
            return gst_buffer_list_length(list) == 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(pad);
}

// The decoder learns the certificate while the handshake verifies it (for each certificate of a chain,
// the peer's own last); it is judged once the handshake has completed.
void DtlsGate::onPeerCertificate(GstElement* decoder) {
    const QByteArray id = stringProperty(decoder, "connection-id");
    const QByteArray pem = stringProperty(decoder, "peer-pem");
    const std::lock_guard lock(m_mutex);
    m_peerCertificates.insert(id, pem);
}

void DtlsGate::onEncoderState(GstElement* encoder) {
    if (!isConnected(encoder))
        return;
    const QByteArray id = stringProperty(encoder, "connection-id");
    QByteArray pem;
    {
        // The lock ends before the check and the mismatch callback run, so neither is called with
        // the mutex held. An unknown id gives an empty PEM.
        const std::lock_guard lock(m_mutex);
        pem = m_peerCertificates.value(id);
    }
    if (m_check.handshakeCompleted(pem) == dtls::CertificateCheck::Verdict::Mismatch)
        m_onMismatch();
}

} // namespace merovox::media
