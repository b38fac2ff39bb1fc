/*
 * Gives C++ and QML the same function-local static, marked C++-owned so that the QML engine does
 * not delete it.
 */
#include "navigationstate.h"

#include <QJSEngine>

namespace merovox {

NavigationState& NavigationState::instance() {
    static NavigationState state(nullptr);
    return state;
}

NavigationState* NavigationState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

} // namespace merovox
