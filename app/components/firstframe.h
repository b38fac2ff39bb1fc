#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace merovox {

// Runs `done` once, after `window`'s next frame is on screen, unless `context` is gone by then. Work that
// can wait a frame waits so, and the screen it would delay shows first.
void afterNextFrame(QQuickWindow& window, QObject* context, std::function<void()> done);

// The same for QML: `passed` follows the next frame of `window` as it stands when the object is complete,
// or comes at once when there is no window to wait on.
class FirstFrame : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window MEMBER m_window)

public:
    using QObject::QObject;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void passed();

private:
    QPointer<QQuickWindow> m_window;
};

} // namespace merovox
