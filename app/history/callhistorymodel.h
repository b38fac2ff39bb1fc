#pragma once

#include "contacts/contactnames.h"
#include "core/callhistorygroups.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace merovox {

// The grouped call history for the views: one row per entry, newest first, each carrying its day label so
// that a ListView can show the labels as sections, and its place within its day, which is what identifies
// the expanded card. Names come from the contact cache: a number that a contact has shows that contact's
// name, any other shows the number.
class CallHistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call history belongs to HomeController")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        DayLabelRole = Qt::UserRole + 1,
        FullNameRole,
        PhoneNumberRole,
        CallStatusRole,
        TimeRole,
        IndexInDayRole,
        DisplayNameRole,
        HasContactRole,
        PictureRole,
        PictureDescriptionRole,
        StatusLabelRole,
        DateTextRole,
        TimeTextRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const CallHistoryGroups& groups() const { return m_groups; }
    void setGroups(CallHistoryGroups groups);
    void setContactNames(ContactNames names);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    CallHistoryGroups m_groups;
    ContactNames m_names;
    // Row → (group, entry within the group).
    QList<std::pair<qsizetype, qsizetype>> m_rows;
};

} // namespace merovox
