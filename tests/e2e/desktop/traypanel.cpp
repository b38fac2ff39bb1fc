/*
 * Plays the panel's side of the StatusNotifierItem tray protocol on the session bus, so that a
 * test can look at a program's tray icon and use it. open() exports this object as the watcher;
 * items then register with it, their bus names are kept in m_items, and entryOf() finds the one
 * that belongs to a process. The other calls take that bus name and ask the item or its menu
 * directly, waiting for each answer.
 */
#include "traypanel.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace merovox::testing {

namespace {

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// One node of a dbusmenu layout, (ia{sv}av), with its children flattened after it.
void readLayout(const QDBusArgument& argument, QList<TrayPanel::MenuEntry>& entries) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    // Id 0 is the root, which is no entry itself. A root with children 1 and 2, where 1 has a
    // child 3, gives the order 1, 3, 2. A node without a label is kept with an empty one.
    if (id != 0)
        entries.append({id, properties.value(QStringLiteral("label")).toString()});
    argument.beginArray();
    while (!argument.atEnd()) {
        // Each child is wrapped in a variant, which has to be opened before the structure inside
        // can be read the same way.
        QDBusVariant child;
        argument >> child;
        readLayout(qvariant_cast<QDBusArgument>(child.variant()), entries);
    }
    argument.endArray();
    argument.endStructure();
}

// One image of an icon, (iiay): width, height, ARGB32 data.
int readImageWidth(const QDBusArgument& argument) {
    int width = 0;
    int height = 0;
    QByteArray data;
    argument.beginStructure();
    // A D-Bus argument is read strictly in order, so the height and the data are taken out too
    // although only the width is used.
    argument >> width >> height >> data;
    argument.endStructure();
    return width;
}

QList<int> readImageWidths(const QDBusArgument& argument) {
    QList<int> widths;
    argument.beginArray();
    while (!argument.atEnd())
        widths.append(readImageWidth(argument));
    argument.endArray();
    return widths;
}

} // namespace

bool TrayPanel::open() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is taken, so a program that sees the name appear
    // already finds something to call. The result is false if either step fails, for example when
    // another watcher owns the name.
    return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                  QDBusConnection::ExportAllProperties) &&
           bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

std::optional<QString> TrayPanel::entryOf(qint64 pid) const {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (const QString& item : m_items) {
        // Names stay in m_items after their program has gone. The bus then answers with an error,
        // whose value is 0 and matches no running process.
        if (bus->servicePid(item).value() == pid)
            return item;
    }
    return std::nullopt;
}

QList<TrayPanel::MenuEntry> TrayPanel::menu(const QString& entry) const {
    const auto path = qvariant_cast<QDBusObjectPath>(property(entry, "Menu"));
    QDBusInterface menu(entry, path.path(), kMenuInterface);
    // Asks for everything below the root 0: -1 sets no limit to the depth and the empty list
    // selects all properties. The answer is a revision number followed by the layout, hence the
    // second argument below.
    const QDBusMessage layout = menu.call(QStringLiteral("GetLayout"), 0, -1, QStringList());
    QList<MenuEntry> entries;
    // An error or an answer of another shape leaves the list empty, the same as a menu without
    // entries.
    if (layout.type() == QDBusMessage::ReplyMessage && layout.arguments().size() == 2)
        readLayout(qvariant_cast<QDBusArgument>(layout.arguments().at(1)), entries);
    return entries;
}

QVariant TrayPanel::property(const QString& entry, const char* name) const {
    QDBusInterface item(entry, kItemPath, kItemInterface);
    return item.property(name);
}

QStringList TrayPanel::tooltip(const QString& entry) const {
    // (sa(iiay)ss): icon name, icon images, title, text.
    const QDBusArgument argument = complexProperty(entry, QStringLiteral("ToolTip"));
    QString iconName;
    QString title;
    QString text;
    argument.beginStructure();
    argument >> iconName;
    // Called only to step over the images, so that the title is the next thing to read.
    readImageWidths(argument);
    argument >> title >> text;
    argument.endStructure();
    return {title, text};
}

QList<int> TrayPanel::iconSizes(const QString& entry) const {
    return readImageWidths(complexProperty(entry, QStringLiteral("IconPixmap")));
}

// Asks for the property by a plain Get, because QDBusInterface::property() needs a registered C++
// type for structures and arrays like these. The caller gets the raw argument and takes it apart
// itself.
QDBusArgument TrayPanel::complexProperty(const QString& entry, const QString& name) const {
    QDBusInterface properties(entry, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"));
    const QDBusMessage answer = properties.call(QStringLiteral("Get"), kItemInterface, name);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    // Get wraps the value in a variant, so there are two layers to open.
    return qvariant_cast<QDBusArgument>(qvariant_cast<QDBusVariant>(answer.arguments().first()).variant());
}

bool TrayPanel::click(const QString& entry) {
    // True means that the item answered the call without an error, not that a window has changed.
    return callItem(entry, QStringLiteral("Activate"), {0, 0}).type() == QDBusMessage::ReplyMessage;
}

bool TrayPanel::rightClick(const QString& entry) {
    return callItem(entry, QStringLiteral("ContextMenu"), {0, 0}).type() == QDBusMessage::ReplyMessage;
}

// Reads the menu afresh to turn the label into the id that the program uses now. The label must
// match exactly, and the first match is the one clicked.
bool TrayPanel::pick(const QString& entry, const QString& label) {
    const auto path = qvariant_cast<QDBusObjectPath>(property(entry, "Menu"));
    for (const MenuEntry& item : menu(entry)) {
        if (item.label != label)
            continue;
        QDBusInterface menu(entry, path.path(), kMenuInterface);
        // The types have to fit the signature isvu of Event: the data travels as a variant and the
        // timestamp as an unsigned number, hence the wrapping and the 0u.
        const QDBusMessage answer = menu.call(QStringLiteral("Event"), item.id, QStringLiteral("clicked"),
                                              QVariant::fromValue(QDBusVariant(QVariant(0))), 0u);
        return answer.type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

void TrayPanel::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // An item names its bus name, or only its object path on the sender's connection.
    const QString name = service.startsWith(QLatin1Char('/')) ? message.service() : service;
    // An item that registers twice is listed once, but the signal goes out each time.
    if (!m_items.contains(name))
        m_items.append(name);
    emit StatusNotifierItemRegistered(name);
}

// Has nothing to record, but as an exported slot it lets a host's registration call succeed.
void TrayPanel::RegisterStatusNotifierHost(const QString&) {}

QDBusMessage TrayPanel::callItem(const QString& entry, const QString& method,
                                 const QVariantList& arguments) const {
    QDBusInterface item(entry, kItemPath, kItemInterface);
    // Blocks until the item answers; a failure comes back as an error message, which click() and
    // rightClick() turn into false.
    return item.callWithArgumentList(QDBus::Block, method, arguments);
}

} // namespace merovox::testing
