#include "homecontroller.h"

#include <QJSEngine>

namespace merovox {

HomeController::HomeController(InitHive& hive, QObject* parent)
    : QObject(parent)
    , m_hive(hive) {}

HomeController& HomeController::instance() {
    static HomeController controller(InitHive::init());
    return controller;
}

HomeController* HomeController::create(QQmlEngine*, QJSEngine*) {
    HomeController* controller = &instance();
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void HomeController::getCalls(const QVariant& status) {
    bool isNumber = false;
    const qint64 code = status.toLongLong(&isNumber);
    m_callHistory.setGroups(m_hive.getAllCallHistory(isNumber ? std::optional(code) : std::nullopt));
}

void HomeController::addCall(const MyCall& call) {
    m_hive.addCall(call);
    getCalls();
}

void HomeController::setHaveMissCall(bool flag) {
    if (m_haveMissCall == flag)
        return;
    m_haveMissCall = flag;
    emit haveMissCallChanged();
}

} // namespace merovox
