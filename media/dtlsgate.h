#pragma once

// Keeps a call's SRTP from flowing until its DTLS peer is known to be the one the remote description named.
// webrtcbin accepts whatever certificate the peer shows: the gate watches the DTLS elements webrtcbin adds,
// hands the certificate of each completed handshake to a CertificateCheck, and until that check has verified
// it drops every SRTP and SRTCP packet at the network side, in both directions (DTLS itself passes, RFC
// 7983).

#include "certificatecheck.h"

#include <QtCore/QHash>
#include <functional>
#include <gst/gst.h>
#include <mutex>

namespace merovox::media {

class DtlsGate {
public:
    // `onMismatch` is called on a streaming thread when a handshake's certificate fails the check.
    DtlsGate(dtls::CertificateCheck& check, std::function<void()> onMismatch);
    DtlsGate(const DtlsGate&) = delete;
    DtlsGate& operator=(const DtlsGate&) = delete;

    // Watches the elements added anywhere under `pipeline` from now on; before webrtcbin is added to it.
    void watch(GstElement* pipeline);
    void stop(GstElement* pipeline);

private:
    static void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer gate);
    void holdUntilVerified(GstElement* element, const char* padName);
    void onPeerCertificate(GstElement* decoder);
    void onEncoderState(GstElement* encoder);

    dtls::CertificateCheck& m_check;
    std::function<void()> m_onMismatch;
    std::mutex m_mutex;
    QHash<QByteArray, QByteArray> m_peerCertificates; // PEM by DTLS connection id
};

} // namespace merovox::media
