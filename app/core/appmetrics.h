#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace merovox {

// Screen metrics for sizing controls, attached to any item: `App.heightPadding` is one hundredth of the
// usable height of the item's window, `App.statusBarHeight` the top inset (none on the desktop, where the
// program draws its own title strip inside the window).
class App : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("App only offers attached properties")
    QML_ATTACHED(App)
    Q_PROPERTY(qreal heightPadding READ heightPadding NOTIFY metricsChanged)
    Q_PROPERTY(qreal statusBarHeight READ statusBarHeight NOTIFY metricsChanged)

public:
    explicit App(QObject* attachee);

    static App* qmlAttachedProperties(QObject* attachee) { return new App(attachee); }

    qreal heightPadding() const;
    qreal statusBarHeight() const { return 0; }

signals:
    void metricsChanged();

private:
    void followWindow(QQuickWindow* window);

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_heightConnection;
};

} // namespace merovox
