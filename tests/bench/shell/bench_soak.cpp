// A long run of calls through the program's phone layer, composed as the program composes it but without
// screens or QML, against the local stack: the member signs in with the sign-in screen's controller, the home
// session starts, and calls follow in a row, alternating a call to the Echo member (dialled as the dial
// button does; the member's own microphone is heard back) and a call from the Tone member (answered on its
// call screen's controller and the tone heard, or declined there every fourth time). Every call leaves one
// history record. After the first 50 calls (half of a shorter run) and at the end, with the event loop idle
// for a moment, it takes the resident memory, the threads and the open files, and then prints the goals: no
// failed call, resident memory within 5 MB of that after the first 50 calls, no more threads or open files,
// one history record per call. The memory comes with its parts, so that growth can be told apart: the
// history listing's records (one more a call, by design), other live heap blocks (where a leak shows), and
// free heap that the allocator keeps (which malloc_trim hands back, last). The normal run makes 20 calls;
// for the figures:
//   MEROVOX_BENCH_CALLS=1000 scripts/test-env build/release/tests/bench/shell/bench_soak

#include "account/signincontroller.h"
#include "call/callscreencontroller.h"
#include "core/config.h"
#include "core/localstore.h"
#include "core/preferences.h"
#include "history/callhistorymodel.h"
#include "loopbackcall.h"
#include "median.h"
#include "phone/sipaccount.h"
#include "shell/homecontroller.h"
#include "shell/homesession.h"
#include "shell/navigationstate.h"
#include "shell/phonelayer.h"
#include "stack.h"
#include "tonemeter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <malloc.h>
#include <sipua/call.h>
#include <sipua/useragent.h>

using namespace merovox;
using merovox::media::testing::ToneMeter;
using merovox::testing::Stack;

namespace {

constexpr double kOwnTone = 440; // the test session's default microphone
constexpr int kBotTone = 1000;
constexpr int kStepTimeoutMs = 10000;
constexpr int kGoalMemoryKb = 5 * 1024;
const QString kEcho = QStringLiteral("901");
const QString kTone = QStringLiteral("902");
const QString kMember = QStringLiteral("201");
const QString kMemberEmail = QStringLiteral("alex@demo.merovox.test");

// The resident memory with its parts: the process's own pages, mapped files, and shared memory (mostly the
// sound server's pool, which call audio passes through); what the allocator holds in live blocks, which is
// where a leak shows, and of those what the history listing holds (one entry per call, by design); and
// what the allocator keeps free in its heaps rather than handing it back.
struct Sample {
    qint64 residentKb = 0;
    qint64 anonymousKb = 0;
    qint64 fileKb = 0;
    qint64 sharedKb = 0;
    qint64 liveHeapKb = 0;
    qint64 historyListingKb = 0;
    qint64 freeHeapKb = 0;
    int threads = 0;
    int openFiles = 0;
};

// A figure of /proc/self/status in KiB ("VmRSS", "RssAnon", ...).
qint64 statusKb(const QByteArray& status, const QByteArray& name) {
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int entries(const QString& folder) {
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Live blocks in the heaps and those mapped on their own.
size_t liveHeapBytes() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// The live heap blocks that the history listing holds: what goes when it is emptied, before it is listed
// again from the store as every call does.
qint64 historyListingKb() {
    CallHistoryModel& listing = *HomeController::instance().callHistory();
    const size_t listed = liveHeapBytes();
    listing.setGroups({});
    const size_t emptied = liveHeapBytes();
    HomeController::instance().getCalls();
    return listed > emptied ? qint64((listed - emptied) / 1024) : 0;
}

// Taken once the event loop has been idle for a moment, so that what the last call ended has gone.
Sample sample() {
    QTest::qWait(1000);
    QFile file(QStringLiteral("/proc/self/status"));
    const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const struct mallinfo2 heap = mallinfo2();
    return {statusKb(status, "VmRSS"),
            statusKb(status, "RssAnon"),
            statusKb(status, "RssFile"),
            statusKb(status, "RssShmem"),
            qint64(liveHeapBytes() / 1024),
            historyListingKb(),
            qint64(heap.fordblks / 1024),
            entries(QStringLiteral("/proc/self/task")),
            entries(QStringLiteral("/proc/self/fd"))};
}

// What MyApp's stack of screens does for calls: a call screen on top for each requested call, popped when
// its controller asks to close, replaced when it hands over to a waiting call. The route follows the top.
class CallScreens : public QObject {
public:
    explicit CallScreens(HomeSession& session) {
        connect(&session, &HomeSession::callScreenRequested, this,
                [this](QObject* call) { push(call, false); });
    }
    ~CallScreens() override { delete m_top; }

    CallScreenController* top() const { return m_top; }

private:
    // A screen goes away in answer to its own signals, so it is deleted from the event loop.
    void push(QObject* call, bool acceptOnOpen) {
        if (m_top)
            m_top->deleteLater();
        auto* screen = new CallScreenController;
        m_top = screen;
        screen->setCall(call);
        screen->setProperty("acceptOnOpen", acceptOnOpen);
        connect(screen, &CallScreenController::closeRequested, this, [this, screen] {
            screen->deleteLater();
            if (screen != m_top)
                return;
            m_top = nullptr;
            NavigationState::instance().setCurrentRoute(QStringLiteral("/HomePage"));
        });
        connect(screen, &CallScreenController::handOverRequested, this,
                [this](QObject* next, bool accept) { push(next, accept); });
        NavigationState::instance().setCurrentRoute(QStringLiteral("/CallScreen"));
        screen->open();
    }

    QPointer<CallScreenController> m_top;
};

// The events of the agent's newest call.
class CallWatch : public QObject {
public:
    explicit CallWatch(sipua::UserAgent& agent) {
        connect(&agent, &sipua::UserAgent::callEvent, this,
                [this](sipua::Call* call, const sipua::CallEvent& event) {
                    if (event.kind == sipua::CallEvent::CallInitiation) {
                        m_call = call;
                        m_seen.clear();
                    }
                    if (call == m_call)
                        m_seen.append(event.kind);
                });
    }

    sipua::Call* call() const { return m_call; }
    bool saw(sipua::CallEvent::Kind kind) const { return m_seen.contains(kind); }
    // Waits for `kind` until the call has ended; true when it came.
    bool waitFor(sipua::CallEvent::Kind kind) const {
        (void)QTest::qWaitFor(
            [&] { return saw(kind) || saw(sipua::CallEvent::Ended) || saw(sipua::CallEvent::Failed); },
            kStepTimeoutMs);
        return saw(kind);
    }
    void forget() {
        m_call = nullptr;
        m_seen.clear();
    }

private:
    QPointer<sipua::Call> m_call;
    QList<sipua::CallEvent::Kind> m_seen;
};

struct Soak {
    bot::BotProcess& echo;
    bot::BotProcess& tone;
    ToneMeter& heard;
    CallScreens& screens;
    CallWatch& watch;

    // Empty when the call went as it should; else what went wrong.
    QString callEcho() {
        SipAccount::instance().handleCall(kEcho);
        if (!watch.waitFor(sipua::CallEvent::Confirmed))
            return QStringLiteral("the Echo member's answer was not confirmed");
        if (!QTest::qWaitFor([&] { return screens.top() && screens.top()->call() == watch.call(); },
                             kStepTimeoutMs))
            return QStringLiteral("no call screen for the dialled call");
        if (!heard.waitForTone(kOwnTone, 8000))
            return QStringLiteral("the microphone was not heard back");
        screens.top()->hangUp();
        if (!watch.waitFor(sipua::CallEvent::Ended))
            return QStringLiteral("the hang-up did not end the call");
        if (!echo.waitForEvent("ended remote"))
            return QStringLiteral("the Echo member did not see the call end");
        return {};
    }

    QString callFromTone(bool decline) {
        if (!tone.command("call " + kMember.toUtf8()).startsWith("ok "))
            return QStringLiteral("the Tone member could not call");
        if (!QTest::qWaitFor([&] { return screens.top() && screens.top()->ringing(); }, kStepTimeoutMs))
            return QStringLiteral("no ringing call screen");
        if (decline) {
            screens.top()->hangUp();
            if (!watch.waitFor(sipua::CallEvent::Failed))
                return QStringLiteral("the declined call did not fail");
            if (!tone.waitForEvent("failed remote"))
                return QStringLiteral("the Tone member did not see the call declined");
            return {};
        }
        screens.top()->accept();
        if (!watch.waitFor(sipua::CallEvent::Confirmed))
            return QStringLiteral("the answer was not confirmed");
        if (!heard.waitForTone(kBotTone, 8000))
            return QStringLiteral("the Tone member's tone was not heard");
        if (tone.command("hangup") != "ok")
            return QStringLiteral("the Tone member could not hang up");
        if (!watch.waitFor(sipua::CallEvent::Ended))
            return QStringLiteral("the far end's hang-up did not end the call");
        return {};
    }

    // Back to the home page with no call, whatever state a failed call left.
    bool settle() {
        if (screens.top())
            screens.top()->hangUp();
        if (!echo.command("status").startsWith("ok idle"))
            echo.command("hangup");
        if (!tone.command("status").startsWith("ok idle"))
            tone.command("hangup");
        const bool settled = QTest::qWaitFor(
            [&] { return !SipAccount::instance().hasLiveCall() && !screens.top(); }, kStepTimeoutMs);
        echo.clearEvents();
        tone.clearEvents();
        watch.forget();
        return settled;
    }
};

int historyRecords() {
    return HomeController::instance().callHistory()->rowCount();
}

void printSample(const char* when, const Sample& s) {
    std::printf(
        "%s: resident memory %.1f MB (own %.1f, files %.1f, shared %.1f; %.1f MB in live heap blocks, %.2f "
        "of them the history listing's; %.1f MB free in the heaps), %d threads, %d open files\n",
        when, s.residentKb / 1024.0, s.anonymousKb / 1024.0, s.fileKb / 1024.0, s.sharedKb / 1024.0,
        s.liveHeapKb / 1024.0, s.historyListingKb / 1024.0, s.freeHeapKb / 1024.0, s.threads, s.openFiles);
}

} // namespace

int main(int argc, char* argv[]) {
    // The program's preferences and boxes live in folders of this run.
    QTemporaryDir profile;
    if (!profile.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", profile.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", profile.filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication app(argc, argv);
    const int calls = qEnvironmentVariableIsSet("MEROVOX_BENCH_CALLS")
                          ? std::max(2, qEnvironmentVariableIntValue("MEROVOX_BENCH_CALLS"))
                          : 20;
    const int baselineAfter = std::min(50, calls / 2);

    QString error;
    Stack stack;
    if (!stack.start(&error)) {
        std::fprintf(stderr, "the local stack did not start: %s\n", qPrintable(error));
        return 1;
    }
    const auto echo = stack.startBot(kEcho, QStringLiteral("echo"), &error);
    std::unique_ptr<bot::BotProcess> tone;
    if (echo)
        tone = stack.startBot(kTone, QStringLiteral("tone"), &error, kBotTone);
    if (!tone) {
        std::fprintf(stderr, "a bot did not start: %s\n", qPrintable(error));
        return 1;
    }
    // A speaker of this run, so that only this run's calls are heard on it.
    const media::testing::NullSink speaker(QStringLiteral("merovox_soak"), QStringLiteral("Soak-Speaker"));
    if (!speaker.loaded()) {
        std::fprintf(stderr, "no speaker of its own on the sound server\n");
        return 1;
    }
    ToneMeter heard(speaker.monitor());

    // The program's start-up, without its window.
    Preferences& preferences = Preferences::instance();
    if (const auto failure = preferences.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure->message()));
        return 1;
    }
    Config config = Config::defaults();
    config.accountApiOrigin = stack.accounts().origin();
    config.iceAddresses = {QStringLiteral("127.0.0.1")};
    Config::setCurrent(config);
    composePhoneLayer(preferences);
    if (!LocalStore::instance().open(LocalStore::defaultFolder(), &error)) {
        std::fprintf(stderr, "the boxes did not open: %s\n", qPrintable(error));
        return 1;
    }
    preferences.addAudioInput(QStringLiteral("merovox_mic"), QStringLiteral("Test-Microphone"));
    preferences.addAudioOutput(speaker.name(), speaker.name());

    // The sign-in screen, then the home page.
    SignInController signIn;
    bool signedIn = false;
    QObject::connect(&signIn, &SignInController::registered, [&] { signedIn = true; });
    signIn.signIn(kMemberEmail, Stack::password(), true);
    if (!QTest::qWaitFor([&] { return signedIn; }, 20000)) {
        std::fprintf(stderr, "signing in did not end registered: %s\n", qPrintable(signIn.errorText()));
        return 1;
    }
    sipua::UserAgent& agent = SipAccount::instance().helper();
    // The session keeps the registration that signing in made (a start with the same settings keeps a
    // registered run): the calls begin once the agent is registered and its registrations have been quiet
    // for a moment.
    QElapsedTimer sinceRegistration;
    sinceRegistration.start();
    QObject::connect(&agent, &sipua::UserAgent::registrationEvent,
                     [&](const sipua::RegistrationEvent&) { sinceRegistration.restart(); });
    NavigationState::instance().setCurrentRoute(QStringLiteral("/HomePage"));
    auto session = std::make_unique<HomeSession>();
    CallScreens screens(*session);
    CallWatch watch(agent);
    session->start();
    if (!QTest::qWaitFor(
            [&] { return agent.isRegistered() && sinceRegistration.elapsed() > 1500; },
            20000)) {
        std::fprintf(stderr, "the home session's agent did not register\n");
        return 1;
    }

    Soak soak{*echo, *tone, heard, screens, watch};
    const int recordsBefore = historyRecords();
    int failures = 0;
    int missingRecords = 0;
    int toneCalls = 0;
    int declined = 0;
    QList<double> echoMs;
    QList<double> answeredMs;
    QList<double> declinedMs;
    Sample baseline;
    QElapsedTimer run;
    run.start();
    for (int n = 1; n <= calls; ++n) {
        const bool toEcho = n % 2 == 1;
        const bool decline = !toEcho && ++toneCalls % 4 == 0;
        const int recordsAtStart = historyRecords();
        QElapsedTimer clock;
        clock.start();
        QString fault = toEcho ? soak.callEcho() : soak.callFromTone(decline);
        if (!soak.settle() && fault.isEmpty())
            fault = QStringLiteral("the call did not leave the phone idle");
        const double ms = double(clock.elapsed());
        if (historyRecords() != recordsAtStart + 1) {
            ++missingRecords;
            if (fault.isEmpty())
                fault = QStringLiteral("%1 history records instead of one")
                            .arg(historyRecords() - recordsAtStart);
        }
        if (!fault.isEmpty()) {
            ++failures;
            std::printf("call %d (%s) failed: %s\n", n, toEcho ? "to Echo" : "from Tone", qPrintable(fault));
        } else if (toEcho) {
            echoMs.append(ms);
        } else if (decline) {
            ++declined;
            declinedMs.append(ms);
        } else {
            answeredMs.append(ms);
        }
        if (n == baselineAfter) {
            baseline = sample();
            printSample(qPrintable(QStringLiteral("after %1 calls").arg(n)), baseline);
        } else if (n % 100 == 0) {
            const QString when = QStringLiteral("after %1 calls (%2 s, %3 failed)")
                                     .arg(n)
                                     .arg(run.elapsed() / 1000)
                                     .arg(failures);
            printSample(qPrintable(when), sample());
        }
        std::fflush(stdout);
    }
    const double seconds = run.elapsed() / 1000.0;
    const Sample end = sample();
    const int records = historyRecords() - recordsBefore;

    std::printf("%d calls in %.0f s: %d to Echo, %d from Tone answered, %d from Tone declined, %d failed\n",
                calls, seconds, int(echoMs.size()), int(answeredMs.size()), declined, failures);
    const auto medianMs = [](const QList<double>& samples) {
        return samples.isEmpty() ? 0.0 : merovox::testing::median(samples);
    };
    std::printf(
        "median call, from dialling or the far end's INVITE until the phone is idle again: to Echo %.0f ms, "
        "from Tone answered %.0f ms, declined %.0f ms\n",
        medianMs(echoMs), medianMs(answeredMs), medianMs(declinedMs));
    printSample("after the run", end);
    const qint64 growthKb = end.residentKb - baseline.residentKb;
    std::printf("goal no failed call: %s (%d failed)\n", failures == 0 ? "met" : "NOT met", failures);
    const qint64 listingGrowthKb = end.historyListingKb - baseline.historyListingKb;
    std::printf(
        "goal resident memory within 5 MB of that after %d calls: %s (%+.1f MB: own %+.1f, files %+.1f, "
        "shared %+.1f; live heap blocks %+.1f, of them the history listing's %+.2f; free in the heaps "
        "%+.1f)\n",
        baselineAfter, growthKb <= kGoalMemoryKb ? "met" : "NOT met", growthKb / 1024.0,
        (end.anonymousKb - baseline.anonymousKb) / 1024.0, (end.fileKb - baseline.fileKb) / 1024.0,
        (end.sharedKb - baseline.sharedKb) / 1024.0, (end.liveHeapKb - baseline.liveHeapKb) / 1024.0,
        listingGrowthKb / 1024.0, (end.freeHeapKb - baseline.freeHeapKb) / 1024.0);
    std::printf(
        "resident memory growth without the history listing's own: %+.1f MB; live heap blocks outside "
        "the listing %+.0f bytes a call\n",
        (growthKb - listingGrowthKb) / 1024.0,
        double(end.liveHeapKb - end.historyListingKb - baseline.liveHeapKb + baseline.historyListingKb) *
            1024.0 / (calls - baselineAfter));
    std::printf("goal no growth in threads: %s (%d after %d calls, %d at the end)\n",
                end.threads <= baseline.threads ? "met" : "NOT met", baseline.threads, baselineAfter,
                end.threads);
    std::printf("goal no growth in open files: %s (%d after %d calls, %d at the end)\n",
                end.openFiles <= baseline.openFiles ? "met" : "NOT met", baseline.openFiles, baselineAfter,
                end.openFiles);
    std::printf("goal one history record per call: %s (%d records for %d calls)\n",
                records == calls && missingRecords == 0 ? "met" : "NOT met", records, calls);
    // Last, as it changes what the process holds: the free heap that the allocator hands back when asked.
    malloc_trim(0);
    const Sample trimmed = sample();
    std::printf("after malloc_trim: resident memory %.1f MB (own %.1f), %.1f MB handed back\n",
                trimmed.residentKb / 1024.0, trimmed.anonymousKb / 1024.0,
                (end.residentKb - trimmed.residentKb) / 1024.0);
    std::fflush(stdout);

    // Signing out forgets the stored user (and its secrets) and stops the agent.
    bool signedOut = false;
    QObject::connect(session.get(), &HomeSession::signedOut, [&] { signedOut = true; });
    session->signOut();
    if (!QTest::qWaitFor([&] { return signedOut; }, kStepTimeoutMs))
        std::fprintf(stderr, "signing out did not finish\n");
    LocalStore::instance().close();
    return failures == 0 && records == calls ? 0 : 1;
}
