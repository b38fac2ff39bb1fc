#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// A foreign SIP phone for tests: Debian's headless Chromium running sip.js from npm (runner/run-phone.mjs),
// driven over JSON lines. It speaks a sine tone into its calls and reports how much of what it hears is the
// tone it listens for. The process ends (un-registering first) when the object is destroyed.
class BrowserPhone : public QObject {
    Q_OBJECT
public:
    BrowserPhone(double speakHz, double listenHz);
    ~BrowserPhone() override;

    // False when playwright-core or sip.js is missing (scripts/install-node-tools).
    static bool toolsInstalled();

    // Starts Chromium and waits until the page is loaded.
    bool start(QString* error);

    // Registers with the identity and server of an account-service sign-in answer.
    bool registerAs(const QJsonObject& signIn, const QString& password, QString* error);

    // One command to the page ({"cmd": name, ...arguments}). Its outcome arrives as events.
    void send(const QString& command, const QJsonObject& arguments = {});

    // The oldest event of that name not taken yet, once it arrives.
    std::optional<QJsonObject> waitFor(const QString& event, int timeoutMs = 10000);

    // Whether a tone report from now on shows the listened-for tone, within the time given.
    bool waitForTone(int timeoutMs);
    // Whether the tone stays away for a second of reports in a row from now on, within the time given.
    bool waitForAbsence(int timeoutMs);

    // Drops the events not taken yet, so that a test starts afresh.
    void forgetEvents() { m_events.clear(); }

    // Ends the browser's call, if it has one, and waits until it has ended.
    bool endCall();

    // Failures the page or the runner reported since the last call, oldest first.
    QStringList takeErrors() { return std::exchange(m_errors, {}); }

private:
    std::optional<QJsonObject> takeFirst(const std::function<bool(const QJsonObject&)>& matches,
                                         int timeoutMs);
    void readEvents();

    double m_speakHz;
    double m_listenHz;
    QProcess m_process;
    QByteArray m_pending;
    QList<QJsonObject> m_events;
    QStringList m_errors;
    bool m_heardTone = false;
    int m_quietReports = 0;
};
