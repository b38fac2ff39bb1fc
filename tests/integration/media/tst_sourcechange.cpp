// A far end whose audio switches to a new RTP source in the middle of a call, as a media relay does when it
// forwards another party after a transfer or a re-INVITE on its plain leg: the call must play the new
// source. The far end is a bare webrtcbin that offers and sends Opus; a probe before it stamps its packets
// with the SSRC and the tone the test chose.

#include "loopbackcall.h"
#include "tonemeter.h"

#include <QtTest/QTest>
#include <atomic>
#include <gst/gst.h>
#include <gst/rtp/rtp.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <memory>

using namespace merovox::media;
using namespace merovox::media::testing;

namespace {

constexpr double FirstTone = 880;
constexpr double SecondTone = 660;
constexpr guint32 FirstSource = 0x1111;

// audiotestsrc → Opus → RTP → webrtcbin, sending only. `switchSource` moves the stream to a new SSRC and a
// new tone at once: from then on every packet carries the new source.
class FarSender {
public:
    FarSender() {
        m_pipeline = gst_pipeline_new("far-sender");
        m_tone = gst_element_factory_make("audiotestsrc", nullptr);
        g_object_set(m_tone, "is-live", TRUE, "freq", FirstTone, "volume", 0.5, nullptr);
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* encoder = gst_element_factory_make("opusenc", nullptr);
        GstElement* payloader = gst_element_factory_make("rtpopuspay", nullptr);
        m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
        g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), m_tone, convert, resample, encoder, payloader, m_webrtc,
                         nullptr);
        gst_element_link_many(m_tone, convert, resample, encoder, nullptr);
        GstCaps* rtp = gst_caps_from_string(
            "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111");
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(m_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, rtp,
                              &transceiver);
        gst_object_unref(transceiver);
        gst_element_link(encoder, payloader);
        gst_element_link_filtered(payloader, m_webrtc, rtp);
        gst_caps_unref(rtp);

        GstPad* packets = gst_element_get_static_pad(payloader, "src");
        gst_pad_add_probe(packets, GST_PAD_PROBE_TYPE_BUFFER, &FarSender::stampSource, this, nullptr);
        gst_object_unref(packets);

        GstWebRTCICE* agent = nullptr;
        g_object_get(m_webrtc, "ice-agent", &agent, nullptr);
        gboolean added = FALSE;
        g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
        gst_object_unref(agent);

        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }

    ~FarSender() {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    // The offer with its candidates, once gathering has completed; empty when it did not within the time.
    QString offer() {
        GstPromise* made = gst_promise_new();
        g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, made);
        gst_promise_wait(made);
        GstWebRTCSessionDescription* offer = nullptr;
        gst_structure_get(gst_promise_get_reply(made), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer,
                          nullptr);
        gst_promise_unref(made);
        g_signal_emit_by_name(m_webrtc, "set-local-description", offer, nullptr);
        gst_webrtc_session_description_free(offer);
        // Gathering on a host's other interfaces may never complete: the loopback candidate is enough.
        QString sdp;
        const bool gathered = QTest::qWaitFor([&] {
            sdp = localDescription();
            return sdp.contains(QLatin1String(" 127.0.0.1 "));
        });
        if (!gathered)
            qWarning().noquote() << "far end offer:" << sdp;
        return gathered ? sdp : QString();
    }

    QString localDescription() const {
        GstWebRTCSessionDescription* local = nullptr;
        g_object_get(m_webrtc, "local-description", &local, nullptr);
        if (!local)
            return {};
        gchar* text = gst_sdp_message_as_text(local->sdp);
        const QString sdp = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(local);
        return sdp;
    }

    bool setAnswer(const QString& sdp) {
        GstSDPMessage* message = nullptr;
        gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
        GstWebRTCSessionDescription* answer =
            gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
        GstPromise* set = gst_promise_new();
        g_signal_emit_by_name(m_webrtc, "set-remote-description", answer, set);
        gst_promise_wait(set);
        const bool accepted = gst_promise_get_reply(set) == nullptr ||
                              !gst_structure_has_field(gst_promise_get_reply(set), "error");
        gst_promise_unref(set);
        gst_webrtc_session_description_free(answer);
        return accepted;
    }

    void switchSource(guint32 ssrc, double tone) {
        g_object_set(m_tone, "freq", tone, nullptr);
        m_ssrc = ssrc;
    }

private:
    static GstPadProbeReturn stampSource(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<FarSender*>(data);
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        if (gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp)) {
            gst_rtp_buffer_set_ssrc(&rtp, self->m_ssrc);
            gst_rtp_buffer_unmap(&rtp);
        }
        return GST_PAD_PROBE_OK;
    }

    GstElement* m_pipeline = nullptr;
    GstElement* m_tone = nullptr;
    GstElement* m_webrtc = nullptr;
    std::atomic<guint32> m_ssrc{FirstSource};
};

} // namespace

class SourceChangeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newSourceKeepsPlaying_data();
    void newSourceKeepsPlaying();

private:
    std::unique_ptr<NullSink> m_ears;
    std::unique_ptr<MediaEngine> m_engine;
    std::unique_ptr<ToneMeter> m_heard;
};

void SourceChangeTest::initTestCase() {
    m_ears = std::make_unique<NullSink>(QStringLiteral("merovox_ears_switch"), QStringLiteral("Ears-Switch"));
    m_engine = std::make_unique<MediaEngine>(loopbackSettings());
    m_heard = std::make_unique<ToneMeter>(m_ears->monitor());
    QVERIFY(m_engine->getUserMedia(
        {{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", "merovox_mic"}}}}}}));
    QTRY_VERIFY(m_engine->selectAudioOutput(m_ears->name()));
}

void SourceChangeTest::newSourceKeepsPlaying_data() {
    // The sources the far end moves to, one after the other, from its first.
    QTest::addColumn<QList<int>>("sources");
    QTest::newRow("one new source") << QList<int>{0x2222};
    QTest::newRow("a source after the next") << QList<int>{0x2222, 0x3333, 0x4444};
    // The first source's decoding is still there and plays again once the newer one has gone quiet.
    QTest::newRow("back to the first source") << QList<int>{0x2222, int(FirstSource)};
}

void SourceChangeTest::newSourceKeepsPlaying() {
    QFETCH(QList<int>, sources);
    FarSender far;
    const std::unique_ptr<PeerConnection> call = m_engine->createPeerConnection();
    const QString offer = far.offer();
    QVERIFY2(!offer.isEmpty(), "the far end gathered no candidate");

    bool set = false;
    QString answer;
    call->setRemoteDescription(PeerConnection::SdpType::Offer, offer, [&](const QString& error) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        call->createAnswer([&](const PeerConnection::Description& made) {
            QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
            answer = made.sdp;
        });
        set = true;
    });
    QTRY_VERIFY(set);
    QTRY_VERIFY_WITH_TIMEOUT(!answer.isEmpty(), 5000);
    QVERIFY(far.setAnswer(answer));
    QVERIFY2(m_heard->waitForTone(FirstTone, 10000), "the first source is not heard");

    double tone = FirstTone;
    for (int source : sources) {
        tone = tone == FirstTone ? SecondTone : FirstTone;
        far.switchSource(guint32(source), tone);
        QVERIFY2(m_heard->waitForTone(tone, 10000),
                 qPrintable(QStringLiteral("source %1 is not heard").arg(source, 0, 16)));
    }
}

QTEST_GUILESS_MAIN(SourceChangeTest)
#include "tst_sourcechange.moc"
