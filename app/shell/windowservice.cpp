/*
 * Keeps a guarded pointer to the window and forwards requests to it; before setWindow(), or once
 * the window is destroyed, they do nothing.
 */
#include "windowservice.h"

#include <QJSEngine>
#include <QWindow>

namespace merovox {

WindowService& WindowService::instance() {
    static WindowService service;
    return service;
}

WindowService* WindowService::create(QQmlEngine*, QJSEngine*) {
    WindowService* service = &instance();
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

void WindowService::setWindow(QWindow* window) {
    m_window = window;
}

void WindowService::show() {
    if (!m_window)
        return;
    // Clears the minimised bit alone and keeps the others, so a window that was maximised before
    // it was minimised comes back maximised.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    m_window->requestUpdate();
}

void WindowService::hide() {
    if (m_window)
        m_window->hide();
}

void WindowService::minimize() {
    if (m_window)
        m_window->showMinimized();
}

} // namespace merovox
