/*
 * Keeps one contact map for the whole process, which editContact() replaces and announces to its
 * readers.
 */
#include "navbarcontroller.h"

#include <QJSEngine>

namespace merovox {

NavBarController& NavBarController::instance() {
    static NavBarController controller;
    return controller;
}

NavBarController* NavBarController::create(QQmlEngine*, QJSEngine*) {
    NavBarController* controller = &instance();
    // The controller is a function-local static, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void NavBarController::editContact(const QVariantMap& contact) {
    m_contactToEdit = contact;
    emit contactToEditChanged();
}

} // namespace merovox
