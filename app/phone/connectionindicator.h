#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace merovox {

class Preferences;

// Whether the agent is usable (registered), and the do-not-disturb choice the connection strip shows
// instead. The indicator starts disconnected, before any registration.
class ConnectionIndicator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program's indicator is HomeController.connection")
    Q_PROPERTY(bool isConnection READ isConnection NOTIFY changed)
    Q_PROPERTY(bool isDND READ isDND NOTIFY changed)

public:
    explicit ConnectionIndicator(Preferences& preferences, QObject* parent = nullptr);

    // The program's indicator, over the process's preferences.
    static ConnectionIndicator& instance();

    bool isConnection() const { return m_connected; }
    bool isDND() const { return m_dnd; }

    // Reads the stored do-not-disturb choice again, then sets the indicator.
    void setConnection(bool connected);
    void reloadDnd();

signals:
    void changed();

private:
    Preferences& m_preferences;
    bool m_connected = false;
    bool m_dnd = false;
};

} // namespace merovox
