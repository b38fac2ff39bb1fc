#pragma once

#include "media/receivebranch.h"
#include "media/sendbranch.h"

#include <QtCore/QString>
#include <gst/gst.h>
#include <memory>

namespace merovox::media {

class PulsePlayout;

// A call side's own audio chains (capture with echo cancellation, the Opus send branch, decoding into the
// playout) joined by plain RTP over UDP on loopback instead of webrtcbin: no ICE, DTLS-SRTP or RTP session,
// just a jitter buffer. What it costs is the floor under any transport a call could use.
class PlainRtpSide {
public:
    // Records `inputDevice` and plays on `outputDevice` (empty: the default source and sink).
    PlainRtpSide(const QString& echoProbeName, const QString& inputDevice, const QString& outputDevice);
    ~PlainRtpSide();

    // The loopback port this side receives on.
    int receivePort() const;
    // Sends to the peer's port and plays what arrives; false when a chain could not be made.
    bool start(int peerPort);

private:
    GstElement* m_pipeline = nullptr;
    GstElement* m_receiver = nullptr;
    GstElement* m_sender = nullptr;
    std::unique_ptr<PulsePlayout> m_playout;
    Playback m_playback;
    RemoteSources m_sources;
    std::unique_ptr<Capture> m_capture;
    std::unique_ptr<SendBranch> m_send;
};

} // namespace merovox::media
