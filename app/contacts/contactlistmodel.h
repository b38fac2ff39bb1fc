#pragma once

#include "contactsearch.h"
#include "core/contact.h"
#include "core/contactbook.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

namespace merovox {

// The address book as the contacts page lists it: the whole list, or, while a search is active, the
// contacts that match it in the list's order. The search outlives the page, so the query stays applied when
// the user comes back. `loaded` tells an address book that is still on its way from one that came empty.
class ContactListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The contacts belong to HomeController")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int contactCount READ contactCount NOTIFY contactCountChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool searchActive READ searchActive NOTIFY searchActiveChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)

public:
    // The signed-in member's id, or none when nobody is signed in.
    using OwnerLookup = std::function<std::optional<qint64>()>;

    enum Role {
        ContactIdRole = Qt::UserRole + 1,
        FirstNameRole,
        LastNameRole,
        DisplayNameRole,
        PhoneNumberRole,
        CompanyNameRole,
        SharedRole,
        OwnerIdRole,
        PictureRole,
        SharedTagRole,
        OwnedRole,
    };

    explicit ContactListModel(OwnerLookup owner = {}, QObject* parent = nullptr);

    // Replaces the whole list (from then on the model is loaded, even when the list is empty); an active
    // search is applied to the new list. The owner is looked up again.
    void setBook(SharedContactBook book);
    // setBook with a book made here, on the caller's thread.
    void setContacts(const QList<Contact>& contacts);

    // The search field's text: trimmed, it becomes the query; an empty query ends the search.
    Q_INVOKABLE void search(const QString& text);
    // The contact of a row of the list on screen, as its JSON map.
    Q_INVOKABLE QVariantMap contactAt(int row) const;

    QString query() const { return m_query; }
    bool searchActive() const { return m_results.has_value(); }
    int contactCount() const { return static_cast<int>(m_book->size()); }
    bool isLoaded() const { return m_loaded; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void contactCountChanged();
    void queryChanged();
    void searchActiveChanged();
    void loadedChanged();

private:
    Contact contactOfRow(int row) const;
    // The search results of the query in `book`; `narrowing` allows looking only at the current results,
    // which the book has not changed under and whose query the new one contains.
    std::optional<ContactBook::Rows> matching(const ContactBook& book, bool narrowing) const;
    void show(SharedContactBook book, std::optional<ContactBook::Rows> results);

    OwnerLookup m_owner;
    QString m_ownerId;
    SharedContactBook m_book = std::make_shared<const ContactBook>();
    QString m_query;
    // The lower-case query of m_results.
    QString m_resultsQuery;
    // Rows of the search results into the book; none while no search is active.
    std::optional<ContactBook::Rows> m_results;
    bool m_loaded = false;
};

} // namespace merovox
