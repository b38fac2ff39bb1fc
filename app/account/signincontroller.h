#pragma once

#include "lockoutticks.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <telephony/clock.h>

namespace merovox::sipua {
struct RegistrationEvent;
}

namespace merovox::telephony {
class QtClock;
}

namespace merovox {

// The sign-in screen's logic. An attempt signs in over the account API and then starts the agent with the
// stored user; only the PBX's acceptance of the registration counts as signed in. After three answered
// attempts the next press locks signing in for two minutes (the start is stored, so a restart does not
// lift it), shown as a countdown.
class SignInController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool errorVisible READ errorVisible NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    explicit SignInController(QObject* parent = nullptr);
    // The controller on another clock for its countdown and its take-over retry (tests).
    explicit SignInController(telephony::Clock& clock, QObject* parent = nullptr);
    ~SignInController() override;

    bool errorVisible() const { return m_errorVisible; }
    QString errorText() const { return m_errorText; }
    bool isLoading() const { return m_loading; }

    Q_INVOKABLE void signIn(const QString& email, const QString& password, bool remember);
    // Once the other device has been logged out and the PBX has had time for it, announces
    // takeOverRetryDue, so that the attempt takes the fields' texts as they are then. A retry already due
    // stays as it is.
    Q_INVOKABLE void signInAfterTakeOver();
    // Asks the account service to log the other device out; answers with forceLoginAnswered.
    Q_INVOKABLE void forceLogin();

    Q_INVOKABLE void openPasswordReset() const;
    Q_INVOKABLE void openRegistration() const;
    Q_INVOKABLE static QString forcedLogoutText(int secondsLeft);

    static constexpr int kTakeOverDelayMs = 4000;

signals:
    void errorChanged();
    void isLoadingChanged();
    // The PBX accepted the registration: the home shell takes over.
    void registered();
    // The PBX refused the registration because another device holds the account.
    void takeOverOffered();
    void forceLoginAnswered(bool done);
    // Time for the sign-in attempt after a take-over.
    void takeOverRetryDue();

private:
    SignInController(std::unique_ptr<telephony::QtClock> clock, QObject* parent);

    void showError(const QString& text);
    void hideError();
    void setLoading(bool loading);
    void listenToAgent();
    void onRegistration(const sipua::RegistrationEvent& event);
    bool tickLockout();

    bool m_errorVisible = false;
    QString m_errorText;
    bool m_loading = false;
    int m_answeredAttempts = 0;
    std::unique_ptr<telephony::QtClock> m_ownClock;
    LockoutTicks m_lockoutTicks;
    telephony::Timer m_takeOverRetry;
    QMetaObject::Connection m_agentListener;
};

} // namespace merovox
