/*
 * Keeps one phone number that C++ and QML share, and signals only when its value really changes.
 */
#include "phonenumbercontroller.h"

#include <QJSEngine>

namespace merovox {

PhoneNumberController& PhoneNumberController::instance() {
    static PhoneNumberController controller;
    return controller;
}

PhoneNumberController* PhoneNumberController::create(QQmlEngine*, QJSEngine*) {
    PhoneNumberController* controller = &instance();
    // The object is a function-local static, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void PhoneNumberController::editPhoneNumber(const QString& phoneNumber) {
    if (m_phoneNumber == phoneNumber)
        return;
    m_phoneNumber = phoneNumber;
    emit phoneNumberChanged();
}

} // namespace merovox
