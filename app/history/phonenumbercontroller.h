#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace merovox {

// The number of the history card the user tapped last, which the contact creator opened from the history
// takes as its phone number. One instance for the process; QML gets the same one.
class PhoneNumberController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString phoneNumber READ phoneNumber NOTIFY phoneNumberChanged)

public:
    static PhoneNumberController& instance();
    static PhoneNumberController* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    QString phoneNumber() const { return m_phoneNumber; }
    Q_INVOKABLE void editPhoneNumber(const QString& phoneNumber);

signals:
    void phoneNumberChanged();

private:
    // Only instance() makes one: Qt 6.4 would build QML's own copy from a public default constructor.
    PhoneNumberController() = default;

    QString m_phoneNumber;
};

} // namespace merovox
