/*
 * Postpones work until a window has shown a frame; the context also brings the callback from the
 * render thread to its own.
 */
#include "firstframe.h"

namespace merovox {

void afterNextFrame(QQuickWindow& window, QObject* context, std::function<void()> done) {
    QObject::connect(&window, &QQuickWindow::frameSwapped, context, std::move(done), Qt::SingleShotConnection);
}

void FirstFrame::componentComplete() {
    if (m_window)
        afterNextFrame(*m_window, this, [this] { emit passed(); });
    else
        emit passed();
}

} // namespace merovox
