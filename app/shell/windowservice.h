#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace merovox {

// The program's one window as the rest of the program sees it: the tray, a second start and call routing
// bring it to the front; the title strip hides and minimises it.
class WindowService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static WindowService& instance();
    static WindowService* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    void setWindow(QWindow* window);
    QWindow* window() const { return m_window; }

    // Shows the window where it was, restores it when minimised, raises it and asks for the focus.
    Q_INVOKABLE void show();
    // Hides the window; the program keeps running in the tray.
    Q_INVOKABLE void hide();
    Q_INVOKABLE void minimize();

private:
    // Only instance() makes one: Qt 6.4 would build QML's own copy from a public default constructor.
    WindowService() = default;

    QPointer<QWindow> m_window;
};

} // namespace merovox
