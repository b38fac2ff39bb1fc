/*
 * Packs a contact list into a few shared strings and arrays, and answers searches and number
 * lookups from them. Appending adds a row to the parallel arrays and to two strings, one with the
 * stored texts and one with the searched texts. Sealing then writes the closing bounds, sorts the
 * number hashes and builds the gram index. Reads depend on that order, since a text ends where the
 * next one begins. A search picks the rarest gram of the query, turns its posting into rows and
 * checks them against the searched text where the posting alone does not decide.
 */
#include "contactbook.h"

#include <algorithm>
#include <bit>
#include <string_view>
#include <utility>

namespace merovox {

namespace {

// The searched texts of a contact lie in m_text in this order: full name, phone number, company
// name.
constexpr int kTextsPerContact = 3;

// The stored fields, in the order of m_fieldStart, and the bits of m_present.
enum Field { FirstName, LastName, CompanyName, PhoneNumber, OwnerId, kFieldCount };
// These bits follow the five field bits: 32 for the id and 64 for the shared number, so one byte
// holds them all.
constexpr quint8 kIdPresent = 1 << kFieldCount;
constexpr quint8 kSharedPresent = 1 << (kFieldCount + 1);

// The longest run of adjacent characters (UTF-16 units) that has a posting of its own.
constexpr qsizetype kLongestGram = 3;

// A run of one to three characters, as the key of its posting: the length, then the characters.
quint64 gramKey(QStringView gram) {
    // The length keeps runs of different sizes apart. The characters take 16 bits each below bit
    // 48, so a gram cannot be longer than three. The key of "ab" is 2 << 48 | 0x62 << 16 | 0x61.
    quint64 key = quint64(gram.size()) << 48;
    for (qsizetype i = 0; i < gram.size(); ++i)
        key |= quint64(gram[i].unicode()) << (16 * i);
    return key;
}

// The distinct grams of one contact's texts, in `grams`.
void collectGrams(QStringView texts, const quint32* starts, std::vector<quint64>& grams) {
    grams.clear();
    for (int text = 0; text < kTextsPerContact; ++text) {
        // `starts` holds offsets into the whole of m_text while `texts` begins at this contact,
        // hence the subtraction. The last piece reads starts[3], which is the next contact's first
        // bound or the closing one from seal().
        const QStringView piece = texts.sliced(starts[text] - starts[0], starts[text + 1] - starts[text]);
        // Grams are cut within one text and do not cross into the next. "ann" gives a, an, ann, n,
        // nn and n again.
        for (qsizetype i = 0; i < piece.size(); ++i) {
            for (qsizetype length = 1; length <= kLongestGram && i + length <= piece.size(); ++length)
                grams.push_back(gramKey(piece.sliced(i, length)));
        }
    }
    // Sorting brings equal grams together for unique(), which leaves five for "ann". A repeat left
    // in would count the contact twice and list its row twice.
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
}

} // namespace

ContactBook::ContactBook(const QList<Contact>& contacts) {
    // The extra entry is for the closing bound that seal() adds.
    m_fieldStart.reserve(kFieldCount * contacts.size() + 1);
    m_textStart.reserve(kTextsPerContact * contacts.size() + 1);
    for (const Contact& contact : contacts)
        append(contact);
    seal();
}

ContactBook::Builder::Builder()
    : m_book(std::make_shared<ContactBook>()) {}

SharedContactBook ContactBook::Builder::build() {
    m_book->seal();
    // A fresh book takes the place of the sealed one, so later appends go to a new book and cannot
    // disturb the one handed out.
    return std::exchange(m_book, std::make_shared<ContactBook>());
}

void ContactBook::append(const Contact& contact) {
    const quint32 row = quint32(m_ids.size());
    quint8 present = (contact.id ? kIdPresent : 0) | (contact.shared ? kSharedPresent : 0);
    const std::optional<QString>* texts[kFieldCount] = {&contact.first_name, &contact.last_name,
                                                        &contact.company_name, &contact.phone_number,
                                                        &contact.owner_id};
    for (int field = 0; field < kFieldCount; ++field) {
        // The start is noted for an absent text too, so that a row has exactly five entries and 5
        // * row + field finds them.
        m_fieldStart.push_back(quint32(m_fields.size()));
        if (*texts[field]) {
            present |= 1 << field;
            m_fields += **texts[field];
        }
    }
    m_present.push_back(present);
    m_ids.push_back(contact.id.value_or(0));
    m_shared.push_back(contact.shared.value_or(0));
    if (contact.phone_number)
        m_rowsByNumber.emplace_back(qHash(*contact.phone_number), row);

    m_textStart.push_back(quint32(m_text.size()));
    // The space is added even when a name is absent, so a lone first name "Ann" is stored as "ann
    // ". The bounds come from m_text's own length, because lower-casing can change the length of a
    // text.
    m_text += contact.first_name.value_or(QString()).toLower();
    m_text += QLatin1Char(' ');
    m_text += contact.last_name.value_or(QString()).toLower();
    m_textStart.push_back(quint32(m_text.size()));
    m_text += contact.phone_number.value_or(QString());
    m_textStart.push_back(quint32(m_text.size()));
    m_text += contact.company_name.value_or(QString()).toLower();
}

// Ends the appending: the texts' last bounds, the numbers' order and the search index.
void ContactBook::seal() {
    // The last row has no next row to end its texts. With two contacts these are the eleventh
    // entry of m_fieldStart and the seventh of m_textStart; index() below already reads the
    // latter.
    m_fieldStart.push_back(quint32(m_fields.size()));
    m_textStart.push_back(quint32(m_text.size()));
    m_fields.squeeze();
    m_text.squeeze();
    m_fieldStart.shrink_to_fit();
    m_textStart.shrink_to_fit();
    m_present.shrink_to_fit();
    m_ids.shrink_to_fit();
    m_shared.shrink_to_fit();
    // Pairs sort by hash and then by row, so among contacts with the same number the earliest
    // comes first.
    std::sort(m_rowsByNumber.begin(), m_rowsByNumber.end());
    m_rowsByNumber.shrink_to_fit();
    index();
}

std::optional<QString> ContactBook::textOf(qsizetype row, int field) const {
    // An absent text and an empty one both have a range of length zero; the bit tells them apart.
    if (!(m_present[row] & (1 << field)))
        return std::nullopt;
    const quint32 start = m_fieldStart[kFieldCount * row + field];
    return m_fields.mid(start, m_fieldStart[kFieldCount * row + field + 1] - start);
}

Contact ContactBook::contact(qsizetype row) const {
    const quint8 present = m_present[row];
    return {present & kIdPresent ? std::optional(m_ids[row]) : std::nullopt,
            textOf(row, FirstName),
            textOf(row, LastName),
            textOf(row, CompanyName),
            present & kSharedPresent ? std::optional(m_shared[row]) : std::nullopt,
            textOf(row, PhoneNumber),
            textOf(row, OwnerId)};
}

QList<Contact> ContactBook::contacts() const {
    QList<Contact> contacts;
    contacts.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        contacts.append(contact(row));
    return contacts;
}

qsizetype ContactBook::rowOfNumber(const QString& phoneNumber) const {
    const size_t hash = qHash(phoneNumber);
    // Row 0 is the smallest second part, so the search lands on the first entry with this hash.
    // Different numbers can share a hash, hence the comparison with the stored text.
    for (auto entry =
             std::lower_bound(m_rowsByNumber.begin(), m_rowsByNumber.end(), std::pair(hash, quint32(0)));
         entry != m_rowsByNumber.end() && entry->first == hash; ++entry) {
        if (textOf(entry->second, PhoneNumber) == phoneNumber)
            return entry->second;
    }
    return -1;
}

std::optional<QString> ContactBook::nameFor(const QString& phoneNumber) const {
    const qsizetype row = rowOfNumber(phoneNumber);
    if (row < 0)
        return std::nullopt;
    return contactDisplayName(contact(row));
}

void ContactBook::index() {
    // The grams are gone through twice. The first pass counts the rows of each gram, which settles
    // the form and place of its posting; the second fills the postings in, so both arrays are
    // sized once.
    const qsizetype count = size();
    const auto textsOf = [this](qsizetype row) {
        const quint32* starts = &m_textStart[kTextsPerContact * row];
        return QStringView(m_text).sliced(starts[0], starts[kTextsPerContact] - starts[0]);
    };
    std::vector<quint64> grams;
    for (qsizetype row = 0; row < count; ++row) {
        collectGrams(textsOf(row), &m_textStart[kTextsPerContact * row], grams);
        for (quint64 gram : grams)
            ++m_postings[gram].count;
    }

    // A bit for every contact costs count / 8 bytes, a row number 4 bytes: the bits win above count / 32.
    const quint32 wordsPerSet = quint32((count + 63) / 64);
    quint32 rows = 0;
    quint32 words = 0;
    for (Posting& posting : m_postings) {
        // With 1000 contacts a bit set takes 16 words, or 128 bytes. A gram in 31 rows stays a
        // list of 124 bytes (992 is not above 1000); one in 32 rows becomes dense.
        posting.dense = qsizetype(posting.count) * 32 > count;
        posting.offset = posting.dense ? words : rows;
        (posting.dense ? words : rows) += posting.dense ? wordsPerSet : posting.count;
    }
    m_rows.resize(rows);
    // The new words are zero, which the OR below relies on.
    m_words.resize(words);
    // While the rows are filled in, a list's offset is where its next row goes.
    for (qsizetype row = 0; row < count; ++row) {
        // Rows are visited in ascending order, so the lists come out sorted, as the intersection
        // in matching() needs.
        collectGrams(textsOf(row), &m_textStart[kTextsPerContact * row], grams);
        for (quint64 gram : grams) {
            Posting& posting = m_postings[gram];
            if (posting.dense)
                m_words[posting.offset + row / 64] |= quint64(1) << (row % 64);
            else
                m_rows[posting.offset++] = quint32(row);
        }
    }
    // Filling moved a list's offset on by its count, so it goes back to the list's start. A dense
    // offset did not move.
    for (Posting& posting : m_postings) {
        if (!posting.dense)
            posting.offset -= posting.count;
    }
}

const ContactBook::Posting* ContactBook::posting(QStringView gram) const {
    // `gram` must have one to three characters. A null result means that no contact holds it.
    const auto found = m_postings.constFind(gramKey(gram));
    return found == m_postings.constEnd() ? nullptr : &*found;
}

ContactBook::Rows ContactBook::rowsOf(const Posting& posting) const {
    Rows rows;
    rows.reserve(posting.count);
    if (!posting.dense) {
        rows.assign(m_rows.begin() + posting.offset, m_rows.begin() + posting.offset + posting.count);
        return rows;
    }
    const qsizetype wordCount = (size() + 63) / 64;
    for (qsizetype word = 0; word < wordCount; ++word) {
        // The step clears the lowest set bit, so the loop runs once per contact and gives
        // ascending rows: bits 2 and 4 of word 1 are rows 66 and 68.
        for (quint64 bits = m_words[posting.offset + word]; bits != 0; bits &= bits - 1)
            rows.push_back(word * 64 + std::countr_zero(bits));
    }
    return rows;
}

bool ContactBook::rowMatches(qsizetype row, QStringView query) const {
    // The standard library's search suits these short texts better than QStringView's, which prepares
    // itself for long ones.
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(query.utf16()), query.size());
    const auto* text = reinterpret_cast<const char16_t*>(m_text.utf16());
    const quint32* starts = &m_textStart[kTextsPerContact * row];
    // The texts are searched one by one, so a match cannot run from the end of the phone number
    // into the company name.
    for (int piece = 0; piece < kTextsPerContact; ++piece) {
        if (std::u16string_view(text + starts[piece], starts[piece + 1] - starts[piece]).find(wanted) !=
            std::u16string_view::npos)
            return true;
    }
    return false;
}

ContactBook::Rows ContactBook::matching(QStringView query, const Rows* within) const {
    if (query.isEmpty())
        return {};
    // The rarest gram of the query: every match holds it.
    const Posting* rarest = nullptr;
    const qsizetype gramSize = qMin(query.size(), kLongestGram);
    for (qsizetype i = 0; i + gramSize <= query.size(); ++i) {
        // A match must hold every gram of the query, so a single gram without a posting rules out
        // all contacts.
        const Posting* candidate = posting(query.sliced(i, gramSize));
        if (!candidate)
            return {};
        if (!rarest || candidate->count < rarest->count)
            rarest = candidate;
    }
    Rows rows;
    // When `within` is shorter than the rarest posting, its rows are checked directly. They were
    // not narrowed by a posting, so even a short query goes on to the text check below.
    if (within && qsizetype(within->size()) < qsizetype(rarest->count)) {
        rows = *within;
    } else {
        rows = rowsOf(*rarest);
        if (within) {
            // set_intersection needs both sides in ascending order, which is why `within` must be
            // in list order.
            Rows both;
            std::set_intersection(rows.begin(), rows.end(), within->begin(), within->end(),
                                  std::back_inserter(both));
            rows = std::move(both);
        }
        // A posting of the whole query lists exactly its matches.
        if (query.size() <= kLongestGram)
            return rows;
    }
    // Holding the rarest gram is not enough for a longer query: "donna" holds "nna" but does not
    // match "anna".
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [&](qsizetype row) { return !rowMatches(row, query); }),
        rows.end());
    return rows;
}

} // namespace merovox
