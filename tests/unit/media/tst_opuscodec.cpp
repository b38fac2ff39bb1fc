// The call's Opus encoder and decoder, driven pad by pad: what comes out for the audio, the gaps and the
// broken packets that go in.

#include <QtTest/QTest>
#include <cmath>
#include <gst/gst.h>
#include <media/gstreamer.h>
#include <media/opuscodec.h>
#include <opus.h>
#include <vector>

using namespace merovox::media;

namespace {

constexpr int Rate = 48000;
// 20 ms of audio: 48000 / 50 = 960 samples.
constexpr int FrameSamples = Rate / 50;

// The offset is counted in samples and keeps the phase running across calls: a block of 480
// followed by one with offset 480 joins without a jump, which would otherwise add noise to the
// level measured later.
std::vector<opus_int16> tone(int samples, int offset = 0) {
    std::vector<opus_int16> made(samples);
    for (int i = 0; i < samples; ++i)
        made[i] = opus_int16(8000 * std::sin(2 * M_PI * 1000 * (offset + i) / Rate));
    return made;
}

// Level of the samples from index `from` on. It gives 0 when none are left, which avoids dividing
// by zero and makes a check for a minimum level fail.
double rms(const std::vector<opus_int16>& samples, size_t from) {
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return samples.size() > from ? std::sqrt(sum / double(samples.size() - from)) : 0;
}

// One element between a source pad the test pushes into and a sink pad that keeps what comes out.
class Harness {
public:
    // Builds the chain source pad, element, sink pad and leaves it ready for buffers. The steps
    // are in order: link the pads, activate them, start the element, then send the events that
    // have to come before any data.
    Harness(const char* factory, const char* caps) {
        // A new element comes with a floating reference; sinking it makes the harness an owner,
        // which the unref in the destructor balances.
        m_element = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make(factory, nullptr)));
        m_source = gst_pad_new("src", GST_PAD_SRC);
        m_sink = gst_pad_new("sink", GST_PAD_SINK);
        gst_pad_set_chain_function(m_sink, &Harness::chain);
        // The chain function is static, so the pad carries the harness's address. The harness must
        // therefore stay where it was built while the pads are in use.
        gst_pad_set_element_private(m_sink, this);
        GstPad* elementSink = gst_element_get_static_pad(m_element, "sink");
        GstPad* elementSource = gst_element_get_static_pad(m_element, "src");
        gst_pad_link(m_source, elementSink);
        gst_pad_link(elementSource, m_sink);
        // Fetching a static pad gives a reference of its own; the link does not need it.
        gst_object_unref(elementSink);
        gst_object_unref(elementSource);
        // An inactive pad refuses data, so both must be active before the first push.
        gst_pad_set_active(m_source, TRUE);
        gst_pad_set_active(m_sink, TRUE);
        gst_element_set_state(m_element, GST_STATE_PLAYING);
        // GStreamer wants stream-start, then caps, then segment ahead of the first buffer. The
        // caps event keeps its own reference, so the parsed caps are released here.
        gst_pad_push_event(m_source, gst_event_new_stream_start("test"));
        GstCaps* parsed = gst_caps_from_string(caps);
        gst_pad_push_event(m_source, gst_event_new_caps(parsed));
        gst_caps_unref(parsed);
        GstSegment segment;
        // A segment in time format, so that buffer timestamps are read as times from 0.
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(m_source, gst_event_new_segment(&segment));
    }
    ~Harness() {
        // Stopped first, so that the element is no longer at work when its pads and buffers go.
        gst_element_set_state(m_element, GST_STATE_NULL);
        for (GstBuffer* buffer : m_out)
            gst_buffer_unref(buffer);
        gst_object_unref(m_source);
        gst_object_unref(m_sink);
        gst_object_unref(m_element);
    }

    // The data is copied, so the caller's array may go after the call. The push runs the element
    // in the calling thread and takes over the buffer; the tests count on the output being there
    // when it returns.
    GstFlowReturn push(const void* data, size_t size, GstClockTime pts, GstClockTime duration) {
        GstBuffer* buffer = gst_buffer_new_memdup(data, size);
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DURATION(buffer) = duration;
        return gst_pad_push(m_source, buffer);
    }
    // Tells the element that no data comes for this stretch of time, as an event in line with the
    // buffers.
    void gap(GstClockTime pts, GstClockTime duration) {
        gst_pad_push_event(m_source, gst_event_new_gap(pts, duration));
    }

    // Everything that came out since the last call.
    std::vector<GstBuffer*> take() { return std::exchange(m_out, {}); }

private:
    static GstFlowReturn chain(GstPad* pad, GstObject*, GstBuffer* buffer) {
        // The chain function is given ownership of the buffer, so it is stored without another
        // reference.
        static_cast<Harness*>(gst_pad_get_element_private(pad))->m_out.push_back(buffer);
        return GST_FLOW_OK;
    }

    GstElement* m_element = nullptr;
    GstPad* m_source = nullptr;
    GstPad* m_sink = nullptr;
    std::vector<GstBuffer*> m_out;
};

// Joins the buffers' audio in order of arrival. Sizes are in bytes: a buffer of 1920 bytes adds
// 960 samples.
std::vector<opus_int16> samplesOf(const std::vector<GstBuffer*>& buffers) {
    std::vector<opus_int16> all;
    for (GstBuffer* buffer : buffers) {
        const size_t at = all.size();
        all.resize(at + gst_buffer_get_size(buffer) / sizeof(opus_int16));
        gst_buffer_extract(buffer, 0, all.data() + at, gst_buffer_get_size(buffer));
    }
    return all;
}

// A 20 ms packet of the tone, as a far end's encoder would send it.
std::vector<unsigned char> packet(OpusEncoder* encoder, int frame) {
    // Frame n starts at sample n * 960, so the tone runs on from packet to packet. The encoder
    // keeps state between calls too, so frames have to be made in order.
    const std::vector<opus_int16> audio = tone(FrameSamples, frame * FrameSamples);
    // 1275 bytes is the most a single Opus frame can take; the vector is then cut to what was
    // written.
    std::vector<unsigned char> made(1275);
    made.resize(opus_encode(encoder, audio.data(), FrameSamples, made.data(), int(made.size())));
    return made;
}

constexpr GstClockTime FrameTime = 20 * GST_MSECOND;

} // namespace

class OpusCodecTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before the other slots, so GStreamer is up before the first harness makes
    // an element.
    void initTestCase() { ensureGStreamer(); }

    // The canceller hands on 10 ms at a time: two of them make one packet, stamped with the first one's time.
    void encoderMakesOnePacketPerTwentyMilliseconds() {
        Harness encoder(OpusEncoderFactory,
                        "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1");
        // 480 samples, 10 ms. Twenty pushes of these hold 9600 samples, which makes the 10 packets
        // expected below.
        const int half = FrameSamples / 2;
        for (int i = 0; i < 20; ++i) {
            const std::vector<opus_int16> audio = tone(half, i * half);
            QCOMPARE(encoder.push(audio.data(), audio.size() * sizeof(opus_int16), i * FrameTime / 2,
                                  FrameTime / 2),
                     GST_FLOW_OK);
        }
        const std::vector<GstBuffer*> packets = encoder.take();
        QCOMPARE(int(packets.size()), 10);
        OpusDecoder* decoder = opus_decoder_create(Rate, 1, nullptr);
        std::vector<opus_int16> decoded;
        for (size_t i = 0; i < packets.size(); ++i) {
            // Packet i is made of pushes 2i and 2i + 1 and carries the time of the former: packet
            // 3 starts with push 6, at 60 ms.
            QCOMPARE(GST_BUFFER_PTS(packets[i]), i * FrameTime);
            GstMapInfo map;
            gst_buffer_map(packets[i], &map, GST_MAP_READ);
            QCOMPARE(opus_packet_get_nb_samples(map.data, opus_int32(map.size), Rate), FrameSamples);
            std::vector<opus_int16> frame(FrameSamples);
            // One decoder takes all packets in order, since each frame is decoded on top of the
            // state the ones before it left.
            QCOMPARE(opus_decode(decoder, map.data, opus_int32(map.size), frame.data(), FrameSamples, 0),
                     FrameSamples);
            // Joined so that the level is measured over the whole run: skipping four frames leaves
            // six, 5760 samples.
            decoded.insert(decoded.end(), frame.begin(), frame.end());
            gst_buffer_unmap(packets[i], &map);
            gst_buffer_unref(packets[i]);
        }
        opus_decoder_destroy(decoder);
        // The tone's RMS is 8000 / sqrt(2); the first frames carry the codec's start.
        QVERIFY2(std::abs(rms(decoded, 4 * FrameSamples) - 5657) < 1200, "the tone did not come through");
    }

    // What a gap in the far end's packets turns into: concealed audio of its length, in 2.5 ms steps (what is
    // left over carried on to the next gap), at most 120 ms of it however long the gap.
    void decoderConcealsGaps_data() {
        QTest::addColumn<QList<int>>("gapsUs");
        QTest::addColumn<QList<int>>("concealedSamples");
        // At 48 samples per millisecond, 20 ms are 960.
        QTest::newRow("a lost packet") << QList<int>{20000} << QList<int>{960};
        // 7 ms are 2.8 steps, so three are made: 7.5 ms or 360 samples.
        QTest::newRow("rounded to the nearest step") << QList<int>{7000} << QList<int>{360};
        // 1 ms is 0.4 of a step and gives nothing. With the next 2 ms it makes 3 ms, 1.2 steps, so
        // one step of 120 samples comes out.
        QTest::newRow("too short, carried on") << QList<int>{1000, 2000} << QList<int>{0, 120};
        // 10 s are capped at 120 ms: 120 * 48 = 5760 samples.
        QTest::newRow("a long gap, not bridged") << QList<int>{10'000'000} << QList<int>{5760};
    }
    void decoderConcealsGaps() {
        QFETCH(QList<int>, gapsUs);
        QFETCH(QList<int>, concealedSamples);
        OpusEncoder* far = opus_encoder_create(Rate, 1, OPUS_APPLICATION_VOIP, nullptr);
        Harness decoder(OpusDecoderFactory, "audio/x-opus,channel-mapping-family=0,channels=1,rate=48000");
        // Gives the decoder audio to conceal from. Its output is taken before the gaps start, so
        // the counts below are of concealed audio alone.
        const std::vector<unsigned char> first = packet(far, 0);
        QCOMPARE(decoder.push(first.data(), first.size(), 0, FrameTime), GST_FLOW_OK);
        QCOMPARE(int(samplesOf(decoder.take()).size()), FrameSamples);
        GstClockTime at = FrameTime;
        for (int i = 0; i < gapsUs.size(); ++i) {
            const GstClockTime gap = GstClockTime(gapsUs[i]) * GST_USECOND;
            decoder.gap(at, gap);
            // The next gap starts where this one ended, so the two form one unbroken stretch.
            at += gap;
            QCOMPARE(int(samplesOf(decoder.take()).size()), concealedSamples[i]);
        }
        opus_encoder_destroy(far);
    }

    // A packet Opus cannot read is left out; the call's audio goes on with the next one.
    void decoderSkipsBrokenPackets() {
        OpusEncoder* far = opus_encoder_create(Rate, 1, OPUS_APPLICATION_VOIP, nullptr);
        Harness decoder(OpusDecoderFactory, "audio/x-opus,channel-mapping-family=0,channels=1,rate=48000");
        const unsigned char broken[] = {0xff, 0xff, 0xff};
        std::vector<opus_int16> heard;
        for (int frame = 0; frame < 10; ++frame) {
            // Encoded even when it is not sent, so the encoder and the tone move on as they would
            // at a far end whose packet was damaged on the way.
            const std::vector<unsigned char> good = packet(far, frame);
            const bool breakThis = frame == 5;
            // The push must return OK for the broken packet as well: an error would go back to
            // whatever feeds the decoder.
            QCOMPARE(decoder.push(breakThis ? broken : good.data(), breakThis ? sizeof broken : good.size(),
                                  frame * FrameTime, FrameTime),
                     GST_FLOW_OK);
            const std::vector<opus_int16> out = samplesOf(decoder.take());
            QCOMPARE(int(out.size()), breakThis ? 0 : FrameSamples);
            heard.insert(heard.end(), out.begin(), out.end());
        }
        // Nothing was heard for frame 5, so index 6 * 960 falls at the start of frame 7. Frames 7
        // to 9 are measured, against about half the tone's level of 5657.
        QVERIFY2(rms(heard, 6 * FrameSamples) > 3000, "the audio did not go on after the broken packet");
        opus_encoder_destroy(far);
    }
};

QTEST_GUILESS_MAIN(OpusCodecTest)
#include "tst_opuscodec.moc"
