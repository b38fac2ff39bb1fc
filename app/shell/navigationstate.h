#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace merovox {

// What waits between screens for the whole run: the number handed over at start that the dialer shows
// when it is first built.
class NavigationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString pendingNumber READ pendingNumber WRITE setPendingNumber NOTIFY pendingNumberChanged)

public:
    using QObject::QObject;

    QString pendingNumber() const { return m_pendingNumber; }
    void setPendingNumber(const QString& number) {
        if (m_pendingNumber == number)
            return;
        m_pendingNumber = number;
        emit pendingNumberChanged();
    }

signals:
    void pendingNumberChanged();

private:
    QString m_pendingNumber;
};

} // namespace merovox
