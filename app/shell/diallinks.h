#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace merovox {

// Where dial links enter the program. The first start's link only waits in the dialer (initialNumber); a
// link that reaches the running program (a second start, which is how the desktop hands a clicked link to
// it) is dialled at once by whoever listens to dialRequested.
class DialLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static DialLinks& instance();
    static DialLinks* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // The digits of the first launch argument, or the empty text.
    Q_INVOKABLE static QString initialNumber(const QStringList& launchArguments);

    // The launch arguments of a second start: their first element is dialled when it holds digits.
    void receiveSecondStart(const QStringList& arguments);

signals:
    // A number to dial now; never empty.
    void dialRequested(const QString& number);

private:
    // Only instance() makes one: Qt 6.4 would build QML's own copy from a public default constructor.
    DialLinks() = default;
};

} // namespace merovox
