#pragma once

#include <QPointer>
#include <QUrl>
#include <sipua/call.h>
#include <sipua/testing/fakemedia.h>
#include <sipua/useragent.h>

namespace merovox::testing {

// A member whose calls carry whatever offer a test gives them, as an attacker behind the PBX could send:
// registered on first use, it places one call at a time and reports the final status the callee sent.
class HostileCaller {
public:
    HostileCaller(const QUrl& pbx, const QString& user, const QString& realm, const QString& password,
                  const QString& displayName);

    bool isRegistered() const { return m_registered; }
    QString displayName() const { return m_displayName; }
    // Places a call with this offer; false when none could be placed.
    bool call(const QString& target, const QByteArray& offer);
    // The callee's final status for the last call (200 for one that was answered, which is hung up at once);
    // 0 when none came within the time.
    int finalStatus(int timeoutMs);

private:
    sipua::testing::FakeMediaFactory m_media;
    sipua::UserAgent m_agent;
    QString m_displayName;
    bool m_registered = false;
    QPointer<sipua::Call> m_call;
    int m_finalStatus = 0;
};

} // namespace merovox::testing
