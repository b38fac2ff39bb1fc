/*
 * Presents calls grouped by day as one flat list. Setting the groups builds a table of index
 * pairs, one per row, and data() follows a row's pair back to its group and call. Contact names
 * are held apart from the calls and looked up on each read, so they can be replaced without
 * resetting the model.
 */
#include "callhistorymodel.h"

#include "callstatuslook.h"

#include <QDateTime>
#include <QLocale>

namespace merovox {

void CallHistoryModel::setGroups(CallHistoryGroups groups) {
    const int countBefore = rowCount();
    // The pairs in m_rows point into m_groups, so both have to change within the same reset.
    // Groups of 2 and 1 calls give (0,0), (0,1), (1,0); a group without calls gives no row.
    beginResetModel();
    m_groups = std::move(groups);
    m_rows.clear();
    for (qsizetype group = 0; group < m_groups.size(); ++group) {
        for (qsizetype entry = 0; entry < m_groups[group].calls.size(); ++entry)
            m_rows.append({group, entry});
    }
    endResetModel();
    // Sent after the reset has ended, so that listeners read the new count, and only when it
    // differs.
    if (rowCount() != countBefore)
        emit countChanged();
}

void CallHistoryModel::setContactNames(ContactNames names) {
    m_names = std::move(names);
    // Just these two roles depend on the names. Without rows there is no valid first or last index
    // to report.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {DisplayNameRole, HasContactRole});
}

int CallHistoryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent yields 0.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CallHistoryModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid and out-of-range indexes, which keeps the lookups below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto [group, entry] = m_rows[index.row()];
    const MyCall& call = m_groups[group].calls[entry];
    // Fixed to US English, so month names and AM/PM do not follow the system's locale.
    static const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
    // Dereferences the call's time, so it may be called only once that is known to be set. Finer
    // parts than a millisecond are rounded down.
    const auto localTime = [&call] {
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::floor<std::chrono::milliseconds>(*call.time).time_since_epoch().count());
    };
    const QString number = call.phone_number.value_or(QString());
    switch (role) {
    case DayLabelRole:
        return m_groups[group].label;
    case FullNameRole:
        return call.full_name.value_or(QString());
    case PhoneNumberRole:
        return call.phone_number.value_or(QString());
    case CallStatusRole:
        // A missing status becomes an invalid QVariant, distinct from any real value.
        return call.call_status ? QVariant(*call.call_status) : QVariant();
    case TimeRole:
        return call.time ? QVariant(QDateTime::fromMSecsSinceEpoch(
                               std::chrono::floor<std::chrono::milliseconds>(*call.time)
                                   .time_since_epoch()
                                   .count()))
                         : QVariant();
    case IndexInDayRole:
        // Counts from 0 within the group, so the first call of each day has 0 whatever its row.
        return static_cast<int>(entry);
    case DisplayNameRole:
        // Without a matching name the number itself is shown, which is empty when the call has
        // none.
        return m_names.nameFor(number).value_or(number);
    case HasContactRole:
        return m_names.hasContact(number);
    case PictureRole:
        return callStatusLook(call.call_status).picture;
    case PictureDescriptionRole:
        return callStatusLook(call.call_status).pictureDescription;
    case StatusLabelRole:
        return callStatusLook(call.call_status).label;
    case DateTextRole:
        return call.time ? usEnglish.toString(localTime().date(), QStringLiteral("MMM d, yyyy")) : QString();
    case TimeTextRole:
        // A call at 14:07 local time reads "02:07 PM"; one without a time gives an empty text.
        return call.time ? usEnglish.toString(localTime().time(), QStringLiteral("hh:mm AP")) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> CallHistoryModel::roleNames() const {
    return {
        {DayLabelRole, "dayLabel"},
        {FullNameRole, "fullName"},
        {PhoneNumberRole, "phoneNumber"},
        {CallStatusRole, "callStatus"},
        {TimeRole, "time"},
        {IndexInDayRole, "indexInDay"},
        {DisplayNameRole, "displayName"},
        {HasContactRole, "hasContact"},
        {PictureRole, "picture"},
        {PictureDescriptionRole, "pictureDescription"},
        {StatusLabelRole, "statusLabel"},
        {DateTextRole, "dateText"},
        {TimeTextRole, "timeText"},
    };
}

} // namespace merovox
