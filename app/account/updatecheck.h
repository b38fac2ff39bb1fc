#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace merovox {

// The version check of the sign-in screen and the home shell: asks the account service for the minimum
// version and announces an update when this program is older. Failures are silent here.
class UpdateCheck : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    Q_INVOKABLE void run();
    // Opens the download page in the browser; only web addresses are opened.
    Q_INVOKABLE static void openDownloadPage(const QUrl& url);

signals:
    // A forced update's prompt cannot be closed.
    void updateDue(const QString& text, bool forceUpdate, const QUrl& appUrl);
};

} // namespace merovox
