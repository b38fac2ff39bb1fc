#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace merovox::sipua {
class SipMessage;
}

namespace merovox {

class SipAccount;

// This device's side of the one-device-per-account rule: when the account is taken over elsewhere, the PBX
// tells this device with an out-of-dialog NOTIFY of the event package "check-sync". The guard then stops
// the agent and announces the forced logout. Nothing else a caller can send (a display name, a message, a
// request inside a call) has that effect.
class SingleDeviceGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SingleDeviceGuard(SipAccount& account, QObject* parent = nullptr);

    // The guard of the process's account.
    static SingleDeviceGuard& instance();
    static SingleDeviceGuard* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Whether a request received outside any dialog is the PBX's notice that the session moved elsewhere.
    static bool isTakeOverNotice(const sipua::SipMessage& request);

signals:
    void forcedLogout();

private:
    SipAccount& m_account;
};

} // namespace merovox
