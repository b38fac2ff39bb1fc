#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace merovox {

// What waits between screens for the whole run: the number handed over at start that the dialer shows
// when it is first built, and the name of the screen on top ("/HomePage", "/CallScreen", ...), which call
// routing looks at.
class NavigationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString pendingNumber READ pendingNumber WRITE setPendingNumber NOTIFY pendingNumberChanged)
    Q_PROPERTY(QString currentRoute READ currentRoute WRITE setCurrentRoute NOTIFY currentRouteChanged)

public:
    // The one instance of the process; QML gets the same one (so the type has no default constructor, which
    // QML would otherwise use to make one of its own).
    static NavigationState& instance();
    static NavigationState* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    QString pendingNumber() const { return m_pendingNumber; }
    void setPendingNumber(const QString& number) {
        if (m_pendingNumber == number)
            return;
        m_pendingNumber = number;
        emit pendingNumberChanged();
    }

    QString currentRoute() const { return m_currentRoute; }
    void setCurrentRoute(const QString& route) {
        if (m_currentRoute == route)
            return;
        m_currentRoute = route;
        emit currentRouteChanged();
    }

    // Asks the home page to show the call history (a missed call's notification was clicked).
    void requestHistory() { emit historyRequested(); }

signals:
    void pendingNumberChanged();
    void currentRouteChanged();
    void historyRequested();

private:
    explicit NavigationState(QObject* parent)
        : QObject(parent) {}

    QString m_pendingNumber;
    QString m_currentRoute;
};

} // namespace merovox
