/*
 * Watches the agent's NOTIFY requests for the notice that ends this device's session. The
 * constructor adds the event package to the account's settings and connects to the agent; a
 * matching request closes the stream and then emits forcedLogout(). Listening begins when the
 * guard is first created.
 */
#include "singledeviceguard.h"

#include "phone/sipaccount.h"

#include <QJSEngine>
#include <sipua/message.h>
#include <sipua/useragent.h>

namespace merovox {
namespace {

const QByteArray kTakeOverPackage = QByteArrayLiteral("check-sync");

} // namespace

SingleDeviceGuard::SingleDeviceGuard(SipAccount& account, QObject* parent)
    : QObject(parent)
    , m_account(account) {
    // The agent takes NOTIFYs outside a dialog only for the packages its settings name.
    QByteArrayList& packages = account.settings().acceptedEventPackages;
    // The settings belong to the account, so the package may already be listed.
    if (!packages.contains(kTakeOverPackage))
        packages.append(kTakeOverPackage);
    connect(&account.helper(), &sipua::UserAgent::notifyReceived, this,
            [this](const QByteArray&, const sipua::SipMessage& request) {
                if (!isTakeOverNotice(request))
                    return;
                // The stream is closed first, so that slots of the signal run after closeStream().
                m_account.closeStream();
                emit forcedLogout();
            });
}

SingleDeviceGuard& SingleDeviceGuard::instance() {
    static SingleDeviceGuard guard(SipAccount::instance());
    return guard;
}

SingleDeviceGuard* SingleDeviceGuard::create(QQmlEngine*, QJSEngine*) {
    SingleDeviceGuard* guard = &instance();
    // The guard is a static object, which the QML engine must not delete.
    QJSEngine::setObjectOwnership(guard, QJSEngine::CppOwnership);
    return guard;
}

bool SingleDeviceGuard::isTakeOverNotice(const sipua::SipMessage& request) {
    // A tag in To marks a request inside a dialog.
    if (!request.isRequest() || request.method() != "NOTIFY" || !request.toTag().isEmpty())
        return false;
    // Event = event-type *( SEMI event-param ) (RFC 6665 section 8.2.1)
    const QByteArray event = request.header("Event");
    // Parameters are cut off before comparing: `check-sync;reboot=false` matches as `check-sync`.
    const qsizetype semicolon = event.indexOf(';');
    return (semicolon < 0 ? event : event.left(semicolon)).trimmed() == kTakeOverPackage;
}

} // namespace merovox
