/*
 * Presents a shared contact book as list rows, either whole or cut down to the matches of a
 * search. When set, m_results holds row numbers of m_book, so show replaces the two together, and
 * both setBook and search end there. The query outlives a change of book: setBook runs it again
 * over the new one.
 */
#include "contactlistmodel.h"

#include "contactnames.h"

namespace merovox {

ContactListModel::ContactListModel(OwnerLookup owner, QObject* parent)
    : QAbstractListModel(parent)
    , m_owner(std::move(owner)) {}

void ContactListModel::setContacts(const QList<Contact>& contacts) {
    setBook(std::make_shared<const ContactBook>(contacts));
}

void ContactListModel::setBook(SharedContactBook book) {
    const std::optional<qint64> owner = m_owner ? m_owner() : std::nullopt;
    // Set before show, so that cards reading their rows again compare owners with the current id.
    m_ownerId = owner ? QString::number(*owner) : QString();
    const int before = contactCount();
    // Worked out in its own statement because the next one moves the book away. The old results
    // are not narrowed here, as their row numbers belong to the old book.
    std::optional<ContactBook::Rows> results = matching(*book, false);
    show(std::move(book), std::move(results));
    if (contactCount() != before)
        emit contactCountChanged();
    // The first book counts as loaded even when it is empty, and listeners hear of it once its
    // rows are in place.
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
}

void ContactListModel::search(const QString& text) {
    const QString query = text.trimmed();
    // Only the trimmed text counts, so typing a space after a word does not announce a new query.
    if (query != m_query) {
        m_query = query;
        emit queryChanged();
    }
    show(m_book, matching(*m_book, true));
}

std::optional<ContactBook::Rows> ContactListModel::matching(const ContactBook& book, bool narrowing) const {
    const QString lowered = contactSearchQuery(m_query);
    if (lowered.isEmpty())
        return std::nullopt;
    // Going from "an" to "ann", the new query contains the old one, so only the rows already found
    // are looked through. Going from "ann" back to "an" needs the whole book again.
    const bool narrows = narrowing && m_results && lowered.contains(m_resultsQuery);
    return book.matching(lowered, narrows ? &*m_results : nullptr);
}

void ContactListModel::show(SharedContactBook book, std::optional<ContactBook::Rows> results) {
    // Updated even if the return below is taken: the same rows may now answer a longer query, and
    // matching compares the next one with this.
    m_resultsQuery = contactSearchQuery(m_query);
    if (book == m_book && results == m_results)
        return;
    // Rows are changed in place and added or removed at the end, rather than the model reset: the view
    // keeps its cards and its place, and only the cards on screen read their rows again.
    const int before = rowCount();
    const int after = static_cast<int>(results ? results->size() : book->size());
    const bool activeBefore = searchActive();
    // The swap has to wait for the begin call, because rowCount reads these members and must still
    // give the old count at that point.
    const auto apply = [&] {
        m_book = std::move(book);
        m_results = std::move(results);
    };
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        apply();
        endInsertRows();
    } else if (after < before) {
        // From 10 rows to 4, rows 4 to 9 are removed here and rows 0 to 3 are reported as changed
        // below.
        beginRemoveRows({}, after, before - 1);
        apply();
        endRemoveRows();
    } else {
        apply();
    }
    // The rows both lists have may now stand for other contacts. With none in common there is no
    // valid index to report.
    if (qMin(before, after) > 0)
        emit dataChanged(index(0), index(qMin(before, after) - 1));
    if (after != before)
        emit countChanged();
    if (searchActive() != activeBefore)
        emit searchActiveChanged();
}

// With results 2, 5 and 9, row 1 is the book's row 5; without a search the row is the book's own.
// The row must be in range, which contactAt and data check first.
Contact ContactListModel::contactOfRow(int row) const {
    return m_book->contact(m_results ? (*m_results)[row] : row);
}

QVariantMap ContactListModel::contactAt(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return contactOfRow(row).toJson().toVariantMap();
}

int ContactListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a row has no children.
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_results ? m_results->size() : m_book->size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Contact contact = contactOfRow(index.row());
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
        // Without the check for an empty id, a contact with an empty owner_id would count as owned
        // while no owner is known.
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
