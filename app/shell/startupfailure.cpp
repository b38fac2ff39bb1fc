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
    // The message names files and the system's reasons, which QMessageBox would read as markup if they
    // looked like it.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace merovox
