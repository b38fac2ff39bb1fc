/*
 * Follows the window that the attached object is or sits in, and announces the metrics again when
 * that window or its height changes.
 */
#include "appmetrics.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace merovox {

App::App(QObject* attachee)
    : QObject(attachee) {
    if (auto* window = qobject_cast<QQuickWindow*>(attachee)) {
        followWindow(window);
    } else if (auto* item = qobject_cast<QQuickItem*>(attachee)) {
        connect(item, &QQuickItem::windowChanged, this, &App::followWindow);
        followWindow(item->window());
    }
}

void App::followWindow(QQuickWindow* window) {
    // Without this, resizing the window the item has left would still emit metricsChanged.
    disconnect(m_heightConnection);
    m_window = window;
    if (window)
        m_heightConnection = connect(window, &QWindow::heightChanged, this, &App::metricsChanged);
    emit metricsChanged();
}

qreal App::heightPadding() const {
    // A window 800 high gives (800 - 0) / 100 = 8; without a window the result is 0.
    return m_window ? (m_window->height() - statusBarHeight()) / 100.0 : 0;
}

} // namespace merovox
