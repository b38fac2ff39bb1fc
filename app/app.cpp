#include "app.h"

#include <QQmlApplicationEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace merovox {

std::optional<int> start(QQmlApplicationEngine& engine, const QStringList& launchArguments)
{
    // Preferences, window preparation, the single-instance hand-over and the app-wide state are set up
    // here, in this order, before the root is created.
    // Qt 6.4 does not yet look for QML modules under the resource prefix they are compiled into.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("launchArguments"), launchArguments}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Merovox/Shell/MyApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return std::nullopt;
}

} // namespace merovox
