#include "portalfilechooser.h"

#include "core/logcategories.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRandomGenerator>

namespace merovox {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// An answer to the version question comes at once from a running portal; one that D-Bus still has to
// start may take a moment, not longer.
constexpr int kVersionTimeoutMs = 5000;
// The chooser waits for the member, however long that takes.
constexpr int kChooserTimeoutMs = 24 * 3600 * 1000;

// One entry of the portal's "filters" option, a(sa(us)): a name and its patterns, 0 meaning a glob.
struct FileFilter {
    QString name;
    QList<QPair<uint, QString>> patterns;
};

QDBusArgument& operator<<(QDBusArgument& argument, const FileFilter& filter) {
    argument.beginStructure();
    argument << filter.name;
    argument.beginArray(qMetaTypeId<QPair<uint, QString>>());
    for (const auto& [kind, pattern] : filter.patterns) {
        argument.beginStructure();
        argument << kind << pattern;
        argument.endStructure();
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FileFilter& filter) {
    argument.beginStructure();
    argument >> filter.name;
    argument.beginArray();
    filter.patterns.clear();
    while (!argument.atEnd()) {
        QPair<uint, QString> pattern;
        argument.beginStructure();
        argument >> pattern.first >> pattern.second;
        argument.endStructure();
        filter.patterns.append(pattern);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace merovox

Q_DECLARE_METATYPE(merovox::FileFilter)

namespace merovox {
namespace {

void registerTypes() {
    qDBusRegisterMetaType<QPair<uint, QString>>();
    qDBusRegisterMetaType<FileFilter>();
    qDBusRegisterMetaType<QList<FileFilter>>();
}

// The path the portal gives the request made with `token` (the portal's documented scheme), known
// before the call so that the answer cannot arrive unheard.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace

PortalFileChooser::PortalFileChooser(QObject* parent) : QObject(parent) {
    registerTypes();
}

void PortalFileChooser::open(const Request& request) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit unavailable();
        return;
    }
    QDBusMessage question = QDBusMessage::createMethodCall(kService, kPath,
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
    question << kFileChooser << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(question, kVersionTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcContacts) << "no file chooser portal:" << reply.error().name();
            emit unavailable();
            return;
        }
        openFile(request, reply.value().variant().toUInt());
    });
}

void PortalFileChooser::openFile(const Request& request, uint version) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("merovox%1").arg(QRandomGenerator::global()->generate());
    listen(requestPath(bus, token));

    const FileFilter own{request.filterName, {{0, request.filterGlob}}};
    const FileFilter all{QStringLiteral("All files"), {{0, QStringLiteral("*")}}};
    QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("modal"), true},
        {QStringLiteral("multiple"), false},
        {QStringLiteral("filters"), QVariant::fromValue(QList<FileFilter>{own, all})},
        {QStringLiteral("current_filter"), QVariant::fromValue(own)},
    };
    // The starting folder is understood from the interface's version 3 on, as a NUL-terminated path.
    if (version >= 3 && !request.folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), request.folder.toUtf8().append('\0'));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kFileChooser, QStringLiteral("OpenFile"));
    call << request.parentWindow << request.title << options;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kChooserTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcContacts) << "the file chooser portal refused:" << reply.error().name();
            stopListening();
            emit unavailable();
        } else if (reply.value().path() != m_requestPath) {
            // A portal older than the request path scheme names its own.
            listen(reply.value().path());
        }
    });
}

void PortalFileChooser::listen(const QString& requestPath) {
    stopListening();
    m_requestPath = requestPath;
    QDBusConnection::sessionBus().connect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                                          SLOT(answered(uint, QVariantMap)));
}

void PortalFileChooser::stopListening() {
    if (m_requestPath.isEmpty())
        return;
    QDBusConnection::sessionBus().disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                                             SLOT(answered(uint, QVariantMap)));
    m_requestPath.clear();
}

void PortalFileChooser::answered(uint response, const QVariantMap& results) {
    stopListening();
    // 0 is a choice; 1 the member's cancel, 2 any other end of the dialog.
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    if (response == 0 && !uris.isEmpty())
        emit chosen(QUrl(uris.first()));
    else
        emit canceled();
}

} // namespace merovox
