#include "contactlistmodel.h"

#include "contactnames.h"

namespace merovox {

ContactListModel::ContactListModel(OwnerLookup owner, QObject* parent)
    : QAbstractListModel(parent)
    , m_owner(std::move(owner)) {}

void ContactListModel::setContacts(const QList<Contact>& contacts) {
    const std::optional<qint64> owner = m_owner ? m_owner() : std::nullopt;
    m_ownerId = owner ? QString::number(*owner) : QString();
    const int before = contactCount();
    m_contacts = contacts;
    m_keys.clear();
    m_keys.reserve(m_contacts.size());
    for (const Contact& contact : m_contacts)
        m_keys.emplace_back(contact);
    showResults(matching(), true);
    if (contactCount() != before)
        emit contactCountChanged();
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
}

void ContactListModel::search(const QString& text) {
    const QString query = text.trimmed();
    if (query != m_query) {
        m_query = query;
        emit queryChanged();
    }
    showResults(matching(), false);
}

std::optional<std::vector<qsizetype>> ContactListModel::matching() const {
    const QString lowered = contactSearchQuery(m_query);
    if (lowered.isEmpty())
        return std::nullopt;
    std::vector<qsizetype> rows;
    for (qsizetype row = 0; row < qsizetype(m_keys.size()); ++row) {
        if (m_keys[row].matches(lowered))
            rows.push_back(row);
    }
    return rows;
}

void ContactListModel::showResults(std::optional<std::vector<qsizetype>> results, bool listChanged) {
    if (!listChanged && results == m_results)
        return;
    const int countBefore = rowCount();
    const bool activeBefore = searchActive();
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
    if (rowCount() != countBefore)
        emit countChanged();
    if (searchActive() != activeBefore)
        emit searchActiveChanged();
}

const Contact& ContactListModel::contactOfRow(int row) const {
    return m_contacts[m_results ? (*m_results)[row] : row];
}

QVariantMap ContactListModel::contactAt(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return contactOfRow(row).toJson().toVariantMap();
}

int ContactListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_results ? m_results->size() : m_contacts.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Contact& contact = contactOfRow(index.row());
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    const qint64 shared = contact.shared.value_or(Contact::kNotShared);
    switch (role) {
    case ContactIdRole:
        return contact.id ? QVariant(*contact.id) : QVariant();
    case FirstNameRole:
        return text(contact.first_name);
    case LastNameRole:
        return text(contact.last_name);
    case DisplayNameRole:
        return contactDisplayName(contact);
    case PhoneNumberRole:
        return text(contact.phone_number);
    case CompanyNameRole:
        // Absent stays absent: the card leaves out the company line then.
        return contact.company_name ? QVariant(*contact.company_name) : QVariant();
    case SharedRole:
        return shared;
    case OwnerIdRole:
        return text(contact.owner_id);
    case PictureRole:
        return shared >= Contact::kExtension ? QStringLiteral("qrc:/assets/images/enterprise.png")
                                             : QStringLiteral("qrc:/assets/images/user.png");
    case SharedTagRole:
        return shared == Contact::kShared;
    case OwnedRole:
        return !m_ownerId.isEmpty() && contact.owner_id == m_ownerId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactListModel::roleNames() const {
    return {
        {ContactIdRole, "contactId"},
        {FirstNameRole, "firstName"},
        {LastNameRole, "lastName"},
        {DisplayNameRole, "displayName"},
        {PhoneNumberRole, "phoneNumber"},
        {CompanyNameRole, "companyName"},
        {SharedRole, "shared"},
        {OwnerIdRole, "ownerId"},
        {PictureRole, "picture"},
        {SharedTagRole, "sharedTag"},
        {OwnedRole, "owned"},
    };
}

} // namespace merovox
