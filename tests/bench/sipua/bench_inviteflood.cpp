// What a flood of INVITEs costs the program's phone stack (agent, call-media adapter and engine): 1,000
// INVITEs with a sound WebRTC offer sent at once by a hostile server; every call that finds room is answered
// (as a user who picks up would), taken and dropped by the server at once, or, with "decline", refused by
// the user as it rings (no media at all). For each of a few floods in a row it prints the time until every
// INVITE had its final answer and, once the calls have gone and the event loop has been idle for a few
// seconds, the process's resident memory, what of it is its own (anonymous: no shared memory of the sound
// server, no mapped files) once the allocator has returned its free pages, and what the allocator holds in
// live blocks, which is where a leak shows.
//   scripts/build release &&
//   scripts/test-env build/release/tests/bench/sipua/bench_invite_flood [invites] [floods] [answer|decline]

#include "sipserverpeer.h"
#include "testagent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <loopbackcall.h>
#include <malloc.h>
#include <media/peerconnection.h>

using namespace merovox::testing;

namespace sipua = merovox::sipua;

namespace {

// A figure of /proc/self/status in KiB ("VmRSS", "RssAnon").
qint64 statusKb(const QByteArray& name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 residentKb() {
    return statusKb("VmRSS");
}

qint64 liveHeapKb() {
    const struct mallinfo2 heap = mallinfo2();
    return qint64((heap.uordblks + heap.hblkhd) / 1024);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int invites = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const bool decline = argc > 3 && qstrcmp(argv[3], "decline") == 0;

    SipServerPeer peer;
    if (!peer.listen())
        return 1;
    TestAgent agent;
    // The test agent keeps every frame it receives; the program keeps none.
    agent.agent().setReceiveHook({});
    QObject::connect(&agent.agent(), &sipua::UserAgent::callEvent,
                     [&](sipua::Call* call, const sipua::CallEvent& event) {
                         if (event.kind == sipua::CallEvent::CallInitiation &&
                             call->direction() == sipua::Call::Direction::Incoming) {
                             if (decline)
                                 call->hangup();
                             else
                                 call->answer(agent.capture());
                         }
                     });
    const QJsonObject identity{{QStringLiteral("server_url"), peer.url().toString()},
                               {QStringLiteral("username"), QStringLiteral("201")},
                               {QStringLiteral("realm"), QStringLiteral("demo.merovox.test")}};
    if (!agent.start(identity, QStringLiteral("unused")) || !peer.waitForRegistration()) {
        std::fprintf(stderr, "the agent did not register with the test server\n");
        return 1;
    }

    merovox::media::MediaEngine farEngine(merovox::media::testing::loopbackSettings());
    auto far = farEngine.createPeerConnection();
    QString offer;
    far->createOffer([&](const merovox::media::PeerConnection::Description& d) { offer = d.sdp; });
    if (!QTest::qWaitFor([&] { return !offer.isEmpty(); }, 10000))
        return 1;
    far->close();

    QTest::qWait(2000);
    const qint64 before = residentKb();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentKb()); });
    sampler.start(50);

    QHash<QByteArray, sipua::SipMessage> sent;
    int answered = 0;
    int finals = 0;
    QObject::connect(&peer, &SipServerPeer::finalReceived, [&](const sipua::SipMessage& response) {
        if (!sent.contains(response.callId()))
            return;
        ++finals;
        if (response.statusCode() != 200)
            return;
        ++answered;
        peer.send(SipServerPeer::inDialog("ACK", sent[response.callId()], response));
        peer.send(SipServerPeer::inDialog("BYE", sent[response.callId()], response));
    });
    // The first flood also pays for what the first calls set up once (plugins, DTLS, the sound server's
    // connections); the later ones show whether the flood itself leaves memory behind.
    for (int round = 1; round <= rounds; ++round) {
        sent.clear();
        answered = 0;
        finals = 0;
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < invites; ++n) {
            const QByteArray callId = "flood-" + QByteArray::number(round) + '-' + QByteArray::number(n);
            sent.insert(callId, peer.invite(callId, offer.toUtf8()));
            peer.send(sent[callId]);
        }
        if (!QTest::qWaitFor([&] { return finals >= invites; }, 300000)) {
            std::fprintf(stderr, "only %d of %d INVITEs were answered\n", finals, invites);
            return 1;
        }
        const qint64 answeredInMs = clock.elapsed();
        (void)QTest::qWaitFor(
            [&] {
                const auto calls = agent.agent().findChildren<sipua::Call*>(Qt::FindDirectChildrenOnly);
                return std::all_of(calls.cbegin(), calls.cend(),
                                   [](sipua::Call* call) { return call->isEnded(); });
            },
            60000);
        // What the harness itself keeps of a flood is not the program's.
        peer.forget();
        sent.clear();
        QTest::qWait(5000);
        const qint64 resident = residentKb();
        // What is left once the allocator hands its free pages back still counts the pages of the sound
        // server's shared pool that call audio passed through (the server's, bounded by its pool) and pages
        // the allocator cannot return because a few live blocks sit in them; the live blocks alone tell a
        // leak.
        malloc_trim(0);
        const qint64 trimmed = residentKb();
        std::printf("flood %d: %d INVITEs all answered in %lld ms (%d with 200); resident memory %lld KiB "
                    "(%+lld KiB since before the first flood, peak so far %lld KiB), %lld KiB once the allocator "
                    "returned its free pages, of which %lld KiB its own; %lld KiB in live heap blocks\n",
                    round, invites, answeredInMs, answered, resident, resident - before, peak, trimmed,
                    statusKb("RssAnon"), liveHeapKb());
    }
    return 0;
}
