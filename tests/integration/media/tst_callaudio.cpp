// Two engines in one process call each other over loopback. A speaks from the 440 Hz microphone, B from the
// 880 Hz one; each plays on a null sink of its own, whose monitor tells what it hears.

#include "loopbackcall.h"
#include "tonemeter.h"

#include <QtCore/QDeadlineTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <media/sdp.h>
#include <telephony/sdpreading.h>
#include <memory>

using namespace merovox::media;
using namespace merovox::media::testing;
using merovox::telephony::CallStats;

namespace {

constexpr double ToneA = 440;
constexpr double ToneB = 880;

// Reads the connection's statistics again and again until `complete` accepts them or `timeoutMs` passed;
// returns the last reading.
CallStats waitForStats(PeerConnection& connection, const std::function<bool(const CallStats&)>& complete,
                       int timeoutMs = 15000) {
    const QDeadlineTimer deadline(timeoutMs);
    CallStats last;
    while (!deadline.hasExpired()) {
        // A reading that arrives after this round gave up must not write into it.
        auto read = std::make_shared<std::optional<CallStats>>();
        connection.getStats([read](const CallStats& stats) { *read = stats; });
        if (QTest::qWaitFor([&] { return read->has_value(); }, 2000)) {
            last = **read;
            if (complete(last))
                break;
        }
        QTest::qWait(100);
    }
    return last;
}

// The offer with its audio stream narrowed to one payload type, as a far end that speaks only that codec
// would answer it.
QString offeringOnly(const QString& sdp, const QString& payloadType) {
    QStringList lines = sdp.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        if (line.startsWith(QLatin1String("m=audio "))) {
            const QStringList fields = line.split(u' ');
            line = QStringList(fields.mid(0, 3)).join(u' ') + u' ' + payloadType;
        }
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Whether a description is complete as a peer without ICE needs it: its c= address and m= port are those of
// one of its UDP candidates for RTP, and it does not announce trickling.
bool isComplete(const QString& sdp) {
    QString address;
    QString port;
    QStringList candidates;
    for (const QString& line : sdp.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("m=audio ")))
            port = line.section(u' ', 1, 1);
        else if (line.startsWith(QLatin1String("c=IN ")))
            address = line.section(u' ', 2, 2);
        else if (line.startsWith(QLatin1String("a=candidate:")) &&
                 line.section(u' ', 1, 2).toUpper() == QLatin1String("1 UDP"))
            candidates.append(line.section(u' ', 4, 5));
    }
    const bool complete =
        candidates.contains(address + u' ' + port) && !sdp.contains(QLatin1String("trickle"));
    if (!complete)
        qWarning().noquote() << "incomplete description:\n" << sdp;
    return complete;
}

} // namespace

class CallAudioTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tonesCrossBothWays();
    void missingPacketsShowAsGapsInThePlayout();
    void g711CarriesTonesBothWays_data();
    void g711CarriesTonesBothWays();
    void telephoneEventsArriveInOrder();
    void muteSendsSilenceAndKeepsTheStream();
    void holdStopsBothWaysAndResumeRestores();
    void holdRightAfterAnswering();
    void failedHandshakeFailsTheCallWithItsReason();
    void runningCallFollowsTheSelectedDevices();
    void unpluggedDevicesLeaveTheCallOnTheDefaults();

private:
    std::unique_ptr<NullSink> m_earsA;
    std::unique_ptr<NullSink> m_earsB;
    std::unique_ptr<MediaEngine> m_engineA;
    std::unique_ptr<MediaEngine> m_engineB;
    std::unique_ptr<PeerConnection> m_a;
    std::unique_ptr<PeerConnection> m_b;
    std::unique_ptr<ToneMeter> m_heardByA;
    std::unique_ptr<ToneMeter> m_heardByB;
    // While set, A's calls lose every fifth packet on the way out.
    std::shared_ptr<std::atomic<bool>> m_aLosesPackets = std::make_shared<std::atomic<bool>>(false);
};

void CallAudioTest::initTestCase() {
    // The sinks come first: a device that appears while an engine's monitor is starting may be missed.
    m_earsA = std::make_unique<NullSink>(QStringLiteral("merovox_ears_a"), QStringLiteral("Ears-A"));
    m_earsB = std::make_unique<NullSink>(QStringLiteral("merovox_ears_b"), QStringLiteral("Ears-B"));
    m_engineA = std::make_unique<MediaEngine>(loopbackSettings());
    m_engineB = std::make_unique<MediaEngine>(loopbackSettings());
    m_engineA->setSendFilter([losing = m_aLosesPackets, sent = std::make_shared<std::atomic<int>>(0)] {
        return !*losing || ++*sent % 5 != 0;
    });
    m_heardByA = std::make_unique<ToneMeter>(m_earsA->monitor());
    m_heardByB = std::make_unique<ToneMeter>(m_earsB->monitor());
}

void CallAudioTest::init() {
    QVERIFY(m_engineA->getUserMedia(
        {{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", "merovox_mic"}}}}}}));
    QVERIFY(m_engineB->getUserMedia(
        {{"audio", QVariantMap{{"deviceId", QVariantMap{{"exact", "merovox_mic_high"}}}}}}));
    QTRY_VERIFY(m_engineA->selectAudioOutput(m_earsA->name()));
    QTRY_VERIFY(m_engineB->selectAudioOutput(m_earsB->name()));
    m_a = m_engineA->createPeerConnection();
    m_b = m_engineB->createPeerConnection();
    QVERIFY(negotiate(*m_a, *m_b));
    QVERIFY2(m_heardByB->waitForTone(ToneA), "B does not hear A");
    QVERIFY2(m_heardByA->waitForTone(ToneB), "A does not hear B");
}

void CallAudioTest::cleanup() {
    m_a.reset();
    m_b.reset();
}

void CallAudioTest::tonesCrossBothWays() {
    QVERIFY(m_a->remoteStream());
    QVERIFY(m_b->remoteStream());
    QCOMPARE(m_a->remoteStream()->origin(), MediaStream::Origin::Remote);
    // Each side hears only the other's tone.
    QVERIFY(m_heardByB->toneShare(ToneB) < 0.05);
    QVERIFY(m_heardByA->toneShare(ToneA) < 0.05);

    // The receive figures fill in as packets and RTCP reports arrive: ask until they are there.
    const CallStats stats = waitForStats(*m_b, [](const CallStats& read) {
        return read.packetsReceived.value_or(0) > 10 && read.jitterMs && read.packetsLost &&
               read.roundTripTimeMs;
    });
    QVERIFY2(stats.packetsReceived.value_or(0) > 10, "no packets counted");
    QVERIFY2(stats.jitterMs.has_value(), "no jitter reported");
    QVERIFY2(stats.roundTripTimeMs.has_value(), "no round-trip time reported");
    QVERIFY(*stats.roundTripTimeMs >= 0 && *stats.roundTripTimeMs < 1000);
    QCOMPARE(stats.packetsLost.value_or(-1), 0);
}

// What the far end never sent is concealed: the receiving side counts it among the gaps in what it played.
void CallAudioTest::missingPacketsShowAsGapsInThePlayout() {
    const quint64 before = m_b->playoutGaps();
    *m_aLosesPackets = true;
    const bool counted = QTest::qWaitFor([&] { return m_b->playoutGaps() >= before + 5; }, 15000);
    *m_aLosesPackets = false;
    QVERIFY2(counted, "the missing packets left no gaps");
}

void CallAudioTest::g711CarriesTonesBothWays_data() {
    QTest::addColumn<QString>("payloadType");
    QTest::newRow("PCMU") << QStringLiteral("0");
    QTest::newRow("PCMA") << QStringLiteral("8");
}

// G.711's 8 kHz audio is resampled for the 48 kHz playout and microphone; Opus needs neither.
void CallAudioTest::g711CarriesTonesBothWays() {
    QFETCH(QString, payloadType);
    m_a.reset();
    m_b.reset();
    QVERIFY(m_heardByB->waitForAbsence(ToneA) && m_heardByA->waitForAbsence(ToneB));
    m_a = m_engineA->createPeerConnection();
    m_b = m_engineB->createPeerConnection();
    QVERIFY(
        negotiate(*m_a, *m_b, 5000, [&](const QString& offer) { return offeringOnly(offer, payloadType); }));
    QVERIFY2(m_heardByB->waitForTone(ToneA), "B does not hear A");
    QVERIFY2(m_heardByA->waitForTone(ToneB), "A does not hear B");
}

void CallAudioTest::telephoneEventsArriveInOrder() {
    QSignalSpy received(m_b.get(), &PeerConnection::dtmfReceived);
    const QString sent = QStringLiteral("1#9*");
    for (qsizetype i = 0; i < sent.size(); ++i) {
        QVERIFY(m_a->sendTone(sent[i], 100));
        QVERIFY2(!m_a->sendTone(sent[i]), "a second tone started while the first sounded");
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), i + 1, 5000);
        // The tone's time and the gap a call leaves between tones.
        QTest::qWait(170);
    }
    QString tones;
    for (const auto& arguments : received)
        tones += arguments.at(0).toChar();
    QCOMPARE(tones, sent);
    QVERIFY(!m_a->sendTone(u'x'));
    // The tone's audio is back once the events are over.
    QVERIFY(m_heardByB->waitForTone(ToneA));
}

void CallAudioTest::muteSendsSilenceAndKeepsTheStream() {
    m_a->setMuted(true);
    QVERIFY2(m_heardByB->waitForAbsence(ToneA), "B still hears A while muted");
    QVERIFY2(m_heardByA->waitForTone(ToneB), "muting A silenced B as well");
    const auto stream = m_a->remoteStream();
    m_a->setMuted(false);
    QVERIFY(m_heardByB->waitForTone(ToneA));
    QCOMPARE(m_a->remoteStream(), stream);
}

void CallAudioTest::holdStopsBothWaysAndResumeRestores() {
    QVERIFY(isComplete(m_a->localDescription()));
    QVERIFY(isComplete(m_b->localDescription()));
    m_a->setDirection(MediaDirection::SendOnly);
    QVERIFY(negotiate(*m_a, *m_b));
    QCOMPARE(merovox::telephony::audioDirection(m_a->localDescription().toUtf8()), MediaDirection::SendOnly);
    QCOMPARE(merovox::telephony::audioDirection(m_b->localDescription().toUtf8()), MediaDirection::RecvOnly);
    // Held by direction alone (RFC 3264 section 8.4): the offer and answer still state their candidates.
    QVERIFY(isComplete(m_a->localDescription()));
    QVERIFY(isComplete(m_b->localDescription()));
    QVERIFY2(m_heardByB->waitForAbsence(ToneA), "B hears A on hold");
    QVERIFY2(m_heardByA->waitForAbsence(ToneB), "A hears B on hold");

    m_a->setDirection(MediaDirection::SendRecv);
    QVERIFY(negotiate(*m_a, *m_b));
    QVERIFY2(m_heardByB->waitForTone(ToneA), "B does not hear A after resuming");
    QVERIFY2(m_heardByA->waitForTone(ToneB), "A does not hear B after resuming");
    // Telephone events still reach the far end after the two renegotiations.
    QSignalSpy received(m_b.get(), &PeerConnection::dtmfReceived);
    QVERIFY(m_a->sendTone(u'8', 100));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
    QCOMPARE(received.first().at(0).toChar(), u'8');
}

// A call held (or offered again by the far end) as soon as it is answered, before the first packet of its new
// encoder has reached the transport: the offer must still name the codec, and the call must carry audio once
// resumed.
void CallAudioTest::holdRightAfterAnswering() {
    m_a = m_engineA->createPeerConnection();
    m_b = m_engineB->createPeerConnection();
    QVERIFY(negotiate(*m_a, *m_b));
    m_a->setDirection(MediaDirection::SendOnly);
    QVERIFY2(negotiate(*m_a, *m_b), "holding right after the answer failed");
    QCOMPARE(merovox::telephony::audioDirection(m_b->localDescription().toUtf8()), MediaDirection::RecvOnly);

    m_a->setDirection(MediaDirection::SendRecv);
    QVERIFY(negotiate(*m_a, *m_b));
    QVERIFY2(m_heardByB->waitForTone(ToneA), "B does not hear A after resuming");
    QVERIFY2(m_heardByA->waitForTone(ToneB), "A does not hear B after resuming");
}

// A relay that rewrites the answer's DTLS role wrongly leaves both sides as clients: neither handshake can
// succeed, and each side fails saying so instead of GStreamer's bare "Could not read from resource.".
void CallAudioTest::failedHandshakeFailsTheCallWithItsReason() {
    m_a = m_engineA->createPeerConnection();
    m_b = m_engineB->createPeerConnection();
    QSignalSpy failedA(m_a.get(), &PeerConnection::failed);
    QSignalSpy failedB(m_b.get(), &PeerConnection::failed);
    QString answered;
    QVERIFY(negotiate(*m_a, *m_b, 5000, {}, [&](const QString& answer) {
        answered = sdp::setupRole(answer);
        return sdp::withSetupRole(answer, QStringLiteral("passive"));
    }));
    QCOMPARE(answered, QStringLiteral("active"));
    QTRY_COMPARE_WITH_TIMEOUT(failedA.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(failedB.size(), 1, 20000);
    for (const QSignalSpy* failed : {&failedA, &failedB}) {
        const QString reason = failed->first().at(0).toString();
        QVERIFY2(reason.startsWith(QLatin1String("the DTLS handshake failed (we were the client")),
                 qPrintable(reason));
    }
}

void CallAudioTest::runningCallFollowsTheSelectedDevices() {
    NullSink earpiece(QStringLiteral("merovox_earpiece"), QStringLiteral("Test-Earpiece"));
    QTRY_VERIFY(m_engineB->selectAudioOutput(earpiece.name()));
    ToneMeter heardOnEarpiece(earpiece.monitor());
    QVERIFY2(heardOnEarpiece.waitForTone(ToneA), "the call did not move to the new speaker");
    QVERIFY(m_heardByB->waitForAbsence(ToneA));

    // B falls silent first: A's echo canceller would otherwise take B's 880 Hz for an echo of itself.
    m_b->setMuted(true);
    m_engineA->selectAudioInput({{"deviceId", "merovox_mic_high"}});
    QVERIFY2(heardOnEarpiece.waitForTone(ToneB), "the call did not move to the new microphone");
}

void CallAudioTest::unpluggedDevicesLeaveTheCallOnTheDefaults() {
    // The headset goes while it plays: the call carries on on the default speaker.
    auto headset =
        std::make_unique<NullSink>(QStringLiteral("merovox_unplugged"), QStringLiteral("Test-Unplugged"));
    QTRY_VERIFY(m_engineB->selectAudioOutput(headset->name()));
    {
        ToneMeter onHeadset(headset->monitor());
        QVERIFY2(onHeadset.waitForTone(ToneA), "the call did not move to the headset");
    }
    ToneMeter onDefaultSpeaker(QStringLiteral("merovox_speaker.monitor"));
    headset.reset();
    QVERIFY2(onDefaultSpeaker.waitForTone(ToneA), "the call went silent with its speaker");

    // The headset's microphone (880 Hz, like B's own) goes: the default one (440 Hz) takes over.
    const QString microphone = QStringLiteral("merovox_unplugged_mic");
    auto headsetMicrophone =
        std::make_unique<RemappedSource>(QStringLiteral("merovox_tone_high.monitor"), microphone);
    QVERIFY(headsetMicrophone->loaded());
    const auto listed = [&] {
        const MediaDeviceList devices = m_engineB->devices();
        return std::any_of(devices.cbegin(), devices.cend(),
                           [&](const MediaDevice& device) { return device.deviceId == microphone; });
    };
    QTRY_VERIFY(listed());
    m_engineB->selectAudioInput({{"deviceId", microphone}});
    QCOMPARE(m_engineB->audioInput(), microphone);
    QVERIFY(m_heardByA->waitForTone(ToneB));
    headsetMicrophone.reset();
    QVERIFY2(m_heardByA->waitForTone(ToneA), "the call went silent with its microphone");
}

QTEST_GUILESS_MAIN(CallAudioTest)
#include "tst_callaudio.moc"
