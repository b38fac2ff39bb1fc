#include "twopaths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace merovox::testing {

namespace {

constexpr auto kPhoneHost = "merovox-phone";

bool ip(const QStringList& arguments, QString* error, bool mayFail = false) {
    QProcess process;
    process.start(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), QString::fromLatin1(kPhoneHost)} + arguments);
    if (!process.waitForFinished(5000))
        return false;
    if (process.exitCode() == 0 || mayFail)
        return true;
    *error = QStringLiteral("ip %1: %2").arg(arguments.join(QLatin1Char(' ')),
                                            QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

QString link(int path) {
    return QStringLiteral("path%1").arg(path);
}

} // namespace

bool TwoPaths::enterPhoneHost(QString* error) {
    const int host = ::open((QStringLiteral("/run/netns/") + QString::fromLatin1(kPhoneHost)).toLocal8Bit(),
                            O_RDONLY | O_CLOEXEC);
    if (host < 0) {
        *error = QStringLiteral("no namespace %1: run the test through two-paths").arg(QString::fromLatin1(kPhoneHost));
        return false;
    }
    const bool entered = ::setns(host, CLONE_NEWNET) == 0;
    ::close(host);
    if (!entered)
        *error = QStringLiteral("setns failed");
    return entered;
}

bool TwoPaths::moveTo(int path, QString* error) {
    const int other = path == 1 ? 2 : 1;
    // Put back an address an earlier move took away (it is there already after the set-up).
    ip({QStringLiteral("addr"), QStringLiteral("add"), phoneAddress(path) + QStringLiteral("/24"),
        QStringLiteral("dev"), link(path)},
       error, true);
    return ip({QStringLiteral("addr"), QStringLiteral("del"), phoneAddress(other) + QStringLiteral("/24"),
               QStringLiteral("dev"), link(other)},
              error) &&
           ip({QStringLiteral("route"), QStringLiteral("replace"), QString::fromLatin1(kPbxAddress) + QStringLiteral("/32"),
               QStringLiteral("via"), pbxSideAddress(path), QStringLiteral("dev"), link(path)},
              error);
}

bool TwoPathCall::start(QString* error) {
    Stack::Options options;
    options.pbxHostAddress = QString::fromLatin1(TwoPaths::kPbxAddress);
    if (!m_stack.start(error, options))
        return false;
    bot::BotProcess::Options echo;
    echo.url = m_stack.pbx().wsUrl().toString();
    echo.user = QStringLiteral("901");
    echo.realm = QString::fromLatin1(Stack::kRealm);
    echo.password = Stack::password();
    echo.displayName = QStringLiteral("Echo");
    echo.mediaAddresses = {TwoPaths::pbxSideAddress(1), TwoPaths::pbxSideAddress(2)};
    m_echo = std::make_unique<bot::BotProcess>(echo);
    if (!m_echo->start(error))
        return false;

    QJsonObject signIn = m_stack.signIn(QStringLiteral("alex@demo.merovox.test"));
    QUrl server = m_stack.pbx().wssUrl();
    server.setHost(QString::fromLatin1(TwoPaths::kPbxAddress));
    signIn.insert(QStringLiteral("server_url"), server.toString());
    if (!TwoPaths::enterPhoneHost(error))
        return false;
    m_agent = std::make_unique<TestAgent>(QStringList{TwoPaths::phoneAddress(1), TwoPaths::phoneAddress(2)});
    m_agent->trust(QSslCertificate::fromPath(m_stack.pbx().caFile()));
    if (!m_agent->start(signIn, Stack::password()) || !m_agent->waitForRegistration()) {
        *error = QStringLiteral("the agent did not register over ") + server.toString();
        return false;
    }
    return true;
}

sipua::Call* TwoPathCall::call() {
    m_agent->clearEvents();
    m_echo->clearEvents();
    sipua::Call* call = m_agent->call(QStringLiteral("901"));
    if (!call || !m_agent->waitForEvent(sipua::CallEvent::Confirmed) || !m_echo->waitForEvent("confirmed"))
        return nullptr;
    return m_agent->heard().waitForTone(TestAgent::kOwnTone, 8000) ? call : nullptr;
}

std::optional<qint64> TwoPathCall::moveTo(int path, QString* error) {
    m_agent->clearEvents();
    const media::testing::ToneMeter& heard = m_agent->heard();
    QElapsedTimer sinceMove;
    sinceMove.start();
    if (!TwoPaths::moveTo(path, error))
        return std::nullopt;
    // Once the call is restored its old transport is closed: an echo from then on comes over the new path.
    // It counts from the first of 200 ms heard without a break (a decoder's concealment of the lost path
    // sounds for a moment too).
    constexpr qint64 kSteadyMs = 200;
    std::optional<qint64> heardSince;
    const bool back = QTest::qWaitFor(
        [&] {
            const bool echo = heard.toneShare(TestAgent::kOwnTone) > 0.5 && heard.level() > 0.01;
            if (!echo || !m_agent->waitForEvent(sipua::CallEvent::Reconnected, 0))
                heardSince.reset();
            else if (!heardSince)
                heardSince = sinceMove.elapsed();
            return heardSince && sinceMove.elapsed() - *heardSince >= kSteadyMs;
        },
        15000);
    if (!back) {
        *error = QStringLiteral("the echo did not come back after the move to path %1").arg(path);
        return std::nullopt;
    }
    return heardSince;
}

} // namespace merovox::testing
