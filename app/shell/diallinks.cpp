/*
 * Turns launch arguments into a number to dial; initialNumber() returns it, and
 * receiveSecondStart() announces it through dialRequested.
 */
#include "diallinks.h"

#include "core/logcategories.h"
#include "diallinkdigits.h"

#include <QJSEngine>

namespace merovox {

DialLinks& DialLinks::instance() {
    static DialLinks links;
    return links;
}

DialLinks* DialLinks::create(QQmlEngine*, QJSEngine*) {
    DialLinks* links = &instance();
    // The object is a function-local static, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(links, QJSEngine::CppOwnership);
    return links;
}

QString DialLinks::initialNumber(const QStringList& launchArguments) {
    return launchArguments.isEmpty() ? QString() : normalizeDialLink(launchArguments.first());
}

void DialLinks::receiveSecondStart(const QStringList& arguments) {
    const QString number = initialNumber(arguments);
    // A later start without a link only brings no number, and nothing is dialled.
    if (number.isEmpty())
        return;
    qCDebug(lcShell) << "Dial link from a later start:" << number;
    emit dialRequested(number);
}

} // namespace merovox
