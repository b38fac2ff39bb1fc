/*
 * Writes the message to stderr first, then blocks in a modal box, except on the offscreen and
 * minimal platforms, where nobody could close it.
 */
#include "startupfailure.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace merovox {

void reportStartupFailure(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (QGuiApplication::platformName() == u"offscreen" || QGuiApplication::platformName() == u"minimal")
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Merovox"), message, QMessageBox::Ok);
    box.exec();
}

} // namespace merovox
