#pragma once

#include "servicefailure.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace merovox {

// The start of every run: once the preferences are ready, checks that the account service answers (its
// version request), then sends a remembered user to the home shell and everyone else to the sign-in screen.
class SplashController : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Destination { SignIn, Home };
    Q_ENUM(Destination)

    struct FailureTexts {
        QString title;
        QString text;
    };

    using QObject::QObject;

    Q_INVOKABLE void start();

    static Destination destination(bool hasStoredUser, bool remember);
    static FailureTexts failureTexts(ServiceFailure::Kind kind);

signals:
    void unreachable(const QString& title, const QString& text);
    void decided(merovox::SplashController::Destination destination);
};

} // namespace merovox
