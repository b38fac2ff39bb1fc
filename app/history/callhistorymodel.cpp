#include "callhistorymodel.h"

#include <QDateTime>

namespace merovox {

void CallHistoryModel::setGroups(CallHistoryGroups groups) {
    const int countBefore = rowCount();
    beginResetModel();
    m_groups = std::move(groups);
    m_rows.clear();
    for (qsizetype group = 0; group < m_groups.size(); ++group) {
        for (qsizetype entry = 0; entry < m_groups[group].calls.size(); ++entry)
            m_rows.append({group, entry});
    }
    endResetModel();
    if (rowCount() != countBefore)
        emit countChanged();
}

int CallHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CallHistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto [group, entry] = m_rows[index.row()];
    const MyCall& call = m_groups[group].calls[entry];
    switch (role) {
    case DayLabelRole:
        return m_groups[group].label;
    case FullNameRole:
        return call.full_name.value_or(QString());
    case PhoneNumberRole:
        return call.phone_number.value_or(QString());
    case CallStatusRole:
        return call.call_status ? QVariant(*call.call_status) : QVariant();
    case TimeRole:
        return call.time ? QVariant(QDateTime::fromMSecsSinceEpoch(
                               std::chrono::floor<std::chrono::milliseconds>(*call.time)
                                   .time_since_epoch()
                                   .count()))
                         : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> CallHistoryModel::roleNames() const {
    return {
        {DayLabelRole, "dayLabel"},     {FullNameRole, "fullName"}, {PhoneNumberRole, "phoneNumber"},
        {CallStatusRole, "callStatus"}, {TimeRole, "time"},
    };
}

} // namespace merovox
