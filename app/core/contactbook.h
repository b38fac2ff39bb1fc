#pragma once

#include "contact.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

namespace merovox {

// The address book made ready for the screens, once per refresh and off the UI thread: the contacts in the
// service's order, the names the history shows for numbers, and an index of what the search looks in.
// It never changes once built, so the UI thread may hold one while a worker builds the next. A company's
// book is long: the contacts' texts are kept one after another in one string, not as a string each, and
// a contact is made again when asked for.
//
// A query matches a contact when it occurs as one piece in the full name ("first last", lower case), in the
// phone number as stored (no case folding) or in the company name (lower case); the last name on its own
// needs no look of its own, since the full name ends with it. The index lists, for every run of one, two
// or three adjacent characters in those texts, the contacts that hold it: a query of up to three
// characters is answered from its list alone, a longer one by checking only the contacts on the shortest
// list of its runs of three.
class ContactBook {
public:
    using Rows = std::vector<qsizetype>;
    class Builder;

    ContactBook() = default;
    explicit ContactBook(const QList<Contact>& contacts);

    qsizetype size() const { return qsizetype(m_ids.size()); }
    Contact contact(qsizetype row) const;
    QList<Contact> contacts() const;
    // The display name ("first last") of the first contact whose phone number is exactly `phoneNumber`.
    std::optional<QString> nameFor(const QString& phoneNumber) const;

    // The rows, in list order, of the contacts that `query` matches; `query` is already trimmed and in lower
    // case, and not empty. When `within` is given, only those rows are looked at (the results of a query
    // that this one contains, say): they must be in list order.
    Rows matching(QStringView query, const Rows* within = nullptr) const;

private:
    // The contacts that hold a run of characters (a gram): a sorted list of rows, or one bit a row where
    // the gram is so common that the bits take less room.
    struct Posting {
        quint32 offset = 0; // into m_rows, or into m_words when dense
        quint32 count = 0;
        bool dense = false;
    };

    void append(const Contact& contact);
    void seal();
    void index();
    const Posting* posting(QStringView gram) const;
    Rows rowsOf(const Posting& posting) const;
    bool rowMatches(qsizetype row, QStringView query) const;

    std::optional<QString> textOf(qsizetype row, int field) const;
    // The first row whose phone number is `phoneNumber`, or -1.
    qsizetype rowOfNumber(const QString& phoneNumber) const;

    // The contacts' texts (first name, last name, company name, phone number, owner), field by field and
    // contact by contact; field f of a row begins at m_fieldStart[5 * row + f] and ends where the next
    // begins.
    QString m_fields;
    std::vector<quint32> m_fieldStart;
    // A bit for each text and number that is present.
    std::vector<quint8> m_present;
    std::vector<qint64> m_ids;
    std::vector<qint64> m_shared;
    // Rows with a phone number by the hash of the number, rows in list order within one hash.
    std::vector<std::pair<size_t, quint32>> m_rowsByNumber;
    // The searched texts of every contact one after another; a contact's three texts begin at
    // m_textStart[3 * row], [3 * row + 1] and [3 * row + 2], and the next contact's begin ends them.
    QString m_text;
    std::vector<quint32> m_textStart;
    QHash<quint64, Posting> m_postings;
    std::vector<quint32> m_rows;
    std::vector<quint64> m_words;
};

using SharedContactBook = std::shared_ptr<const ContactBook>;

// Makes a book from contacts handed over one at a time, so that a long list need never be held whole.
class ContactBook::Builder {
public:
    Builder();
    void append(const Contact& contact) { m_book->append(contact); }
    qsizetype size() const { return m_book->size(); }
    // The book of the contacts appended, in their order; the builder is empty afterwards.
    SharedContactBook build();

private:
    std::shared_ptr<ContactBook> m_book;
};

} // namespace merovox
