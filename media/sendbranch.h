#pragma once

#include "sdp.h"

#include <QtCore/QString>
#include <gst/gst.h>
#include <memory>

namespace merovox::media {

struct AudioProcessing {
    bool echoCancellation = true;
    QString echoProbeName;
};

class PulseCapture;

// The microphone of a call: PulseCapture (48 kHz mono) → webrtcdsp → volume (mute) → tee. It starts with the
// call's pipeline; the tee drops the audio until a codec is negotiated. The capture thread reads the sound
// server, cancels the echo and, through the tee, encodes and sends.
class Capture {
public:
    static std::unique_ptr<Capture> create(GstBin* pipeline, const QString& deviceId,
                                           const AudioProcessing& processing);
    ~Capture();

    void setDevice(const QString& deviceId);
    void setMuted(bool muted);
    // Before the pipeline stops: a read waiting on the sound server returns.
    void stop();
    GstElement* output() const { return m_tee; }

private:
    Capture() = default;

    std::unique_ptr<PulseCapture> m_microphone;
    GstElement* m_mute = nullptr;
    GstElement* m_tee = nullptr;
};

// What goes out once a codec is agreed:
//   tee → encoder → payloader ──────────────────┐   (in the capture thread)
//   rtpdtmfsrc (RFC 2833 events) ─────── rtpdtmfmux → valve → webrtcbin
class SendBranch {
public:
    static std::unique_ptr<SendBranch> create(GstBin* pipeline, GstElement* capture, GstPad* webrtcSink,
                                              const sdp::NegotiatedCodec& codec);
    ~SendBranch();

    // Whether RTP leaves at all; a held call sends nothing.
    void setSending(bool sending);
    bool canSendDtmf() const;
    void startTone(int event);
    void stopTone();

private:
    SendBranch() = default;

    GstElement* m_valve = nullptr;
    GstElement* m_dtmfSource = nullptr;
};

} // namespace merovox::media
