#include "app.h"

#include <merovox/version.h>

#include <QApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merovox"));
    QApplication::setOrganizationName(QStringLiteral("Merovox"));
    QApplication::setApplicationVersion(QString::fromLatin1(merovox::kVersion));

    QQmlApplicationEngine engine;
    if (const auto exitCode = merovox::start(engine, QApplication::arguments().mid(1)))
        return *exitCode;
    return QApplication::exec();
}
