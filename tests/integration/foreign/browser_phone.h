#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <optional>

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

    // Whether a report after the last `forgetTone()` showed the listened-for tone, within the time given.
    bool waitForTone(int timeoutMs);
    void forgetTone() { m_heardTone = false; }

    // Failures the page or the runner reported, oldest first.
    QStringList errors() const { return m_errors; }

private:
    void readEvents();

    double m_speakHz;
    double m_listenHz;
    QProcess m_process;
    QByteArray m_pending;
    QList<QJsonObject> m_events;
    QStringList m_errors;
    bool m_heardTone = false;
};
