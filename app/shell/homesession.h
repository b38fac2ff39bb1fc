#pragma once

#include "core/user.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace merovox {

class CallRouter;
class ColleagueLineFeed;
class ConnectionHandler;
class ReachabilityWatch;
class NetworkReachability;

// What the home shell runs while it exists: unless the member has just signed in, it signs in again in the
// background (a fresh token); it fetches the contacts once, starts the agent with the stored user (which keeps
// the registration a sign-in just made), follows its connection (server switch,
// online strip) and the network, routes the calls (ringing, waiting, refusing, the call screen and the
// history), feeds the colleagues' line states, and signs out. Closing the shell ends the following.
class HomeSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString fullName READ fullName CONSTANT)
    // Set when the shell follows a sign-in of this run: its token is fresh.
    Q_PROPERTY(bool freshSignIn MEMBER m_freshSignIn)

public:
    explicit HomeSession(QObject* parent = nullptr);
    ~HomeSession() override;

    QString fullName() const;

    Q_INVOKABLE void start();
    // Forgets the stored user, then stops the agent and announces signedOut.
    Q_INVOKABLE void signOut();

signals:
    void signedOut();
    // A new call is to be shown on a call screen of its own.
    void callScreenRequested(QObject* call);
    // A second call was refused because call waiting is off.
    void waitingCallRefused(const QString& displayName);

private:
    // Signs in again and then fetches the contacts; false when there is nothing to sign in with.
    bool signInInBackground();

    std::optional<User> m_user;
    bool m_freshSignIn = false;
    std::unique_ptr<CallRouter> m_router;
    std::unique_ptr<ConnectionHandler> m_connection;
    std::unique_ptr<NetworkReachability> m_network;
    std::unique_ptr<ReachabilityWatch> m_reachability;
    std::unique_ptr<ColleagueLineFeed> m_lines;
};

} // namespace merovox
