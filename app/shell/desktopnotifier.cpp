/*
 * Turns notifications into asynchronous D-Bus calls and passes the service's answers back: the new
 * id through the Shown callback, a pressed action through actionInvoked. The capabilities decide
 * how a body is sent; they are asked for at construction and again with a notification for as long
 * as no answer is known. A missing bus and a failed Notify call share one warning.
 */
#include "desktopnotifier.h"

#include "core/logcategories.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace merovox {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The urgency levels of the freedesktop notification protocol.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;
// Milliseconds until the notification expires: never, or as the service decides.
constexpr int kNever = 0;
constexpr int kServiceDefault = -1;

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : Notifier(parent)
    , m_bus(QDBusConnection::sessionBus()) {
    if (!m_bus.isConnected()) {
        warnOnce(QStringLiteral("no session bus"));
        return;
    }
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    askCapabilities();
}

void DesktopNotifier::askCapabilities() {
    // Notifications sent in quick succession share the question already on its way.
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QStringList> reply = *call;
        // An error leaves m_bodyIsMarkup unset, so the next notify() asks again; a real answer,
        // yes or no, ends the asking.
        if (!reply.isError())
            m_bodyIsMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DesktopNotifier::notify(const Notification& notification, Shown shown) {
    if (!m_bus.isConnected())
        return;
    // The urgency constants are uchar so that the variant holds a byte, the type the protocol
    // gives this hint; an int would travel as another D-Bus type.
    QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(notification.urgent ? kCritical : kNormal)},
        {QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()},
    };
    if (!notification.category.isEmpty())
        hints.insert(QStringLiteral("category"), notification.category);
    if (!m_bodyIsMarkup)
        askCapabilities();
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Order and types form the signature of Notify, hence the explicit quint32; its 0 means that
    // no earlier notification is replaced. While the capabilities are unknown or include markup, a
    // body "a < b" goes out as "a &lt; b".
    message << QGuiApplication::applicationDisplayName() << quint32(0) << QGuiApplication::desktopFileName()
            << notification.summary
            << (m_bodyIsMarkup.value_or(true) ? notification.body.toHtmlEscaped() : notification.body)
            << notification.actions << hints << (notification.urgent ? kNever : kServiceDefault);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    // The callback runs only on success, with the id that close() takes. The watcher is a child of
    // the notifier, so nothing is called back once that is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, shown = std::move(shown)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<quint32> reply = *call;
                if (reply.isError())
                    warnOnce(reply.error().message());
                else
                    shown(reply.value());
            });
}

void DesktopNotifier::close(quint32 id) {
    if (!m_bus.isConnected())
        return;
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    message << id;
    // NoBlock sends without waiting for a reply, so an error from the service goes unnoticed here.
    m_bus.call(message, QDBus::NoBlock);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& key) {
    emit actionInvoked(id, key);
}

void DesktopNotifier::warnOnce(const QString& reason) {
    if (m_warned)
        return;
    m_warned = true;
    qCWarning(lcShell, "Desktop notifications are left out: %s", qPrintable(reason));
}

} // namespace merovox
