/*
 * Holds the waiting calls as rows of a list model, and a flag for the open call screen, in one
 * instance shared by C++ and QML. Calls are appended at the end and leave by identifier or by
 * position. Each change to the list is bracketed by the model's begin and end calls and followed
 * by countChanged, so attached views stay in step.
 */
#include "callcontroller.h"

#include "callername.h"

#include <QJSEngine>
#include <sipua/call.h>

namespace merovox {

WaitingCall WaitingCall::of(sipua::Call* call) {
    return {call->id(), call->remoteIdentity(), callerDisplayName(*call), call};
}

CallController& CallController::instance() {
    static CallController controller(nullptr);
    return controller;
}

CallController* CallController::create(QQmlEngine*, QJSEngine*) {
    CallController* controller = &instance();
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

int CallController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_queue.size());
}

QVariant CallController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_queue.size())
        return {};
    const WaitingCall& entry = m_queue.at(index.row());
    switch (role) {
    case IdRole:
        return entry.id;
    case NumberRole:
        return entry.remoteIdentity;
    case DisplayNameRole:
        return entry.remoteDisplayName;
    case CallRole:
        // The entry holds a QPointer, so a call deleted meanwhile reads as a null object while its
        // row stays.
        return QVariant::fromValue<QObject*>(entry.call.data());
    default:
        return {};
    }
}

QHash<int, QByteArray> CallController::roleNames() const {
    return {{IdRole, "callId"}, {NumberRole, "number"}, {DisplayNameRole, "displayName"}, {CallRole, "call"}};
}

QObject* CallController::callAt(int index) const {
    return index >= 0 && index < m_queue.size() ? m_queue.at(index).call.data() : nullptr;
}

void CallController::addCallToQueuefromList(const WaitingCall& call) {
    // With four calls queued a fifth is dropped silently: no new row and no countChanged.
    if (m_queue.size() >= kCapacity)
        return;
    beginInsertRows({}, int(m_queue.size()), int(m_queue.size()));
    m_queue.append(call);
    endInsertRows();
    emit countChanged();
}

void CallController::removeCallToQueuefromList(const QString& id) {
    bool removed = false;
    // Goes from the last row down so that a removal does not shift the rows still to be checked:
    // with matches at rows 1 and 3, row 3 goes first and row 1 keeps its index.
    for (int row = int(m_queue.size()) - 1; row >= 0; --row) {
        if (m_queue.at(row).id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_queue.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countChanged();
}

void CallController::removeCall(int index) {
    if (index < 0 || index >= m_queue.size())
        return;
    beginRemoveRows({}, index, index);
    m_queue.removeAt(index);
    endRemoveRows();
    emit countChanged();
}

void CallController::setCallScreenOpen(bool open) {
    if (m_callScreenOpen == open)
        return;
    m_callScreenOpen = open;
    emit callScreenOpenChanged();
}

} // namespace merovox
