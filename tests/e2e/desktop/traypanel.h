#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace merovox::testing {

// The part of a desktop panel that hosts tray entries: the StatusNotifierWatcher of the session bus,
// with which Qt's tray icons register their StatusNotifierItem and its com.canonical.dbusmenu menu. The
// test then clicks an entry and picks from its menu as the panel does for a user.
class TrayPanel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    // Takes the watcher's name on the session bus; false when that fails.
    bool open();

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The bus name of the entry that process `pid` registered.
    std::optional<QString> entryOf(qint64 pid) const;

    struct MenuEntry {
        int id = 0;
        QString label;
    };
    QList<MenuEntry> menu(const QString& entry) const;
    QVariant property(const QString& entry, const char* name) const;
    // The title and text of the entry's tooltip.
    QStringList tooltip(const QString& entry) const;
    // The sizes (widths) of the entry's icon images.
    QList<int> iconSizes(const QString& entry) const;

    // What the panel does for a left click, a right click and a menu pick.
    bool click(const QString& entry);
    bool rightClick(const QString& entry);
    bool pick(const QString& entry, const QString& label);

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);

private:
    QDBusArgument complexProperty(const QString& entry, const QString& name) const;
    QDBusMessage callItem(const QString& entry, const QString& method, const QVariantList& arguments) const;

    QStringList m_items;
};

} // namespace merovox::testing
