/*
 * Loads the Inter faces from the resources and makes their family the application's default font;
 * if none loads, the default stays as it was.
 */
#include "fonts.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace merovox::assets {

void installFonts() {
    static const QStringList faces{QStringLiteral("Regular"), QStringLiteral("Italic"),
                                   QStringLiteral("Medium"), QStringLiteral("SemiBold"),
                                   QStringLiteral("Bold")};
    QString family;
    for (const QString& face : faces) {
        const QString path = QStringLiteral(":/assets/fonts/Inter-%1.otf").arg(face);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qWarning() << "Could not load the font" << path;
            continue;
        }
        // The first face that loads names the family, so if Regular fails, Italic or a later face
        // supplies it.
        if (family.isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    if (family.isEmpty())
        return;
    QFont font(family);
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

} // namespace merovox::assets
