/*
 * Runs the phone in a child node process and exchanges JSON lines with it: commands go to its
 * standard input, events come from its standard output. readEvents() splits that output, turns
 * level reports into the tone state and queues everything else. The waiting methods run the event
 * loop until the queue or the tone state satisfies them or their time is up. start() has to
 * succeed before registerAs(), and both before calls are made.
 */
#include "browserphone.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

namespace {

// How strongly a report must show the tone: most of the energy at its frequency, well above silence.
constexpr double kToneShare = 0.6;
// The share alone says little about near silence: a report with share 0.9 but rms 0.0005 does not
// count as the tone.
constexpr double kAudibleRms = 0.001;
// Reports come every 250 ms: a second without the tone.
constexpr int kQuietReports = 4;

// Used both by toolsInstalled() and for the child's environment, so the check looks in the
// directory the runner is given.
QString nodeModules() {
    return QStringLiteral(MEROVOX_NODE_MODULES);
}

} // namespace

BrowserPhone::BrowserPhone(double speakHz, double listenHz)
    : m_speakHz(speakHz)
    , m_listenHz(listenHz) {
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &BrowserPhone::readEvents);
}

BrowserPhone::~BrowserPhone() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The end of its input asks the runner to finish by itself. Only after 5 seconds is it
    // terminated, and after 3 more killed, so destruction can block for about 8 seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
}

bool BrowserPhone::toolsInstalled() {
    const QDir modules(nodeModules());
    return modules.exists(QStringLiteral("playwright-core/package.json")) &&
           modules.exists(QStringLiteral("sip.js/lib/index.js"));
}

bool BrowserPhone::start(QString* error) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MEROVOX_NODE_MODULES"), nodeModules());
    m_process.setProcessEnvironment(environment);
    // The child's error output goes straight to the test's own, which leaves standard output to
    // the events.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("node"),
                    {QStringLiteral(MEROVOX_FOREIGN_RUNNER), QStringLiteral("--tone"),
                     QString::number(m_speakHz), QStringLiteral("--listen"), QString::number(m_listenHz)});
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("node did not start: ") + m_process.errorString();
        return false;
    }
    if (!waitFor(QStringLiteral("ready"), 30000)) {
        *error = QStringLiteral("the phone page did not come up: ") + m_errors.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

bool BrowserPhone::registerAs(const QJsonObject& signIn, const QString& password, QString* error) {
    send(QStringLiteral("register"),
         {{QStringLiteral("server"), signIn.value(QLatin1String("server_url"))},
          {QStringLiteral("user"), signIn.value(QLatin1String("username"))},
          {QStringLiteral("realm"), signIn.value(QLatin1String("realm"))},
          {QStringLiteral("displayName"), signIn.value(QLatin1String("full_name"))},
          {QStringLiteral("password"), password}});
    if (waitFor(QStringLiteral("registered")))
        return true;
    *error = QStringLiteral("the browser did not register: ") + m_errors.join(QStringLiteral("; "));
    return false;
}

void BrowserPhone::send(const QString& command, const QJsonObject& arguments) {
    QJsonObject message = arguments;
    message.insert(QStringLiteral("cmd"), command);
    // The newline ends the command, and the compact form keeps line breaks out of it; indented
    // JSON would be split into several lines.
    m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

std::optional<QJsonObject> BrowserPhone::waitFor(const QString& event, int timeoutMs) {
    return takeFirst(
        [&](const QJsonObject& candidate) {
            return candidate.value(QLatin1String("event")).toString() == event;
        },
        timeoutMs);
}

bool BrowserPhone::endCall() {
    send(QStringLiteral("reset"));
    // Waits for the answer that names the command "reset" in its cmd field, whatever event it
    // reports.
    return takeFirst(
               [](const QJsonObject& candidate) {
                   return candidate.value(QLatin1String("cmd")).toString() == QLatin1String("reset");
               },
               10000)
        .has_value();
}

// Removes only the event it returns; others stay queued for later waits. With "progress" and
// "ended" queued, waiting for "ended" leaves "progress" in place.
std::optional<QJsonObject> BrowserPhone::takeFirst(const std::function<bool(const QJsonObject&)>& matches,
                                                   int timeoutMs) {
    const auto found = [&] { return std::find_if(m_events.begin(), m_events.end(), matches); };
    if (!QTest::qWaitFor([&] { return found() != m_events.end(); }, timeoutMs))
        return std::nullopt;
    // Searched again because events added during the wait may have invalidated earlier iterators.
    const auto position = found();
    const QJsonObject taken = *position;
    m_events.erase(position);
    return taken;
}

bool BrowserPhone::waitForTone(int timeoutMs) {
    m_heardTone = false;
    return QTest::qWaitFor([this] { return m_heardTone; }, timeoutMs);
}

bool BrowserPhone::waitForAbsence(int timeoutMs) {
    // Starting from zero, four quiet reports in a row are needed, and one with the tone starts the
    // count over. At one report per 250 ms the time limit has to exceed one second.
    m_quietReports = 0;
    return QTest::qWaitFor([this] { return m_quietReports >= kQuietReports; }, timeoutMs);
}

void BrowserPhone::readEvents() {
    // A read can end in the middle of a line; the rest stays in m_pending until its newline
    // arrives.
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QJsonObject event = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        const QString name = event.value(QLatin1String("event")).toString();
        if (name == QLatin1String("level")) {
            const bool tone = event.value(QLatin1String("share")).toDouble() > kToneShare &&
                              event.value(QLatin1String("rms")).toDouble() > kAudibleRms;
            m_heardTone = m_heardTone || tone;
            m_quietReports = tone ? 0 : m_quietReports + 1;
            // Levels are not queued, or they would pile up at four a second.
            continue;
        }
        // An error is both recorded for takeErrors() and queued like other events, so a test can
        // also wait for it.
        if (name == QLatin1String("error")) {
            const QString failure = event.value(QLatin1String("cmd")).toString() + QLatin1Char(' ') +
                                    event.value(QLatin1String("message")).toString();
            qWarning("browser phone: %s", qPrintable(failure));
            m_errors.append(failure.trimmed());
        }
        m_events.append(event);
    }
}
