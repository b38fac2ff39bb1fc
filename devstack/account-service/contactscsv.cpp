/*
 * Turns an uploaded CSV file into contact entries, or into a message saying why it was refused.
 * The bytes pass through fixed stages: a check for zero bytes, UTF-8 decoding, splitting into
 * rows, mapping header names to column positions, and reading each further row through that map.
 * The first problem ends the work, so the caller gets either the entries of the whole file or one
 * message.
 */
#include "contactscsv.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <array>
#include <optional>

namespace merovox::accountservice {
namespace {

using Row = QStringList;

// Splits the text into rows of fields. Returns nothing when a quoted field is never closed.
std::optional<QList<Row>> splitRows(const QString& text) {
    QList<Row> rows;
    Row row;
    QString field;
    bool quoted = false;
    bool rowHasContent = false;
    const auto endField = [&] {
        row.append(field);
        field.clear();
    };
    const auto endRow = [&] {
        endField();
        // A blank line gives one empty field without content and is dropped. A line holding just
        // "" sets rowHasContent and is kept.
        if (rowHasContent || row.size() > 1 || !row.first().isEmpty())
            rows.append(row);
        row.clear();
        rowHasContent = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one: "a""b" reads as a"b. The extra
                // step skips the second quote, which would otherwise close the field.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            rowHasContent = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            rowHasContent = true;
        } else if (c == QLatin1Char('\n')) {
            endRow();
        } else if (c != QLatin1Char('\r')) {
            // A carriage return outside quotes never gets here, which makes CRLF and LF lines read
            // the same.
            field.append(c);
        }
    }
    if (quoted)
        return std::nullopt;
    // Leftover state means the last row had no newline. After a final newline all three are clear
    // and no extra row appears.
    if (!field.isEmpty() || !row.isEmpty() || rowHasContent)
        endRow();
    return rows;
}

// Absent columns reach this as an empty string and so count as 0. Anything unknown, 3 included,
// gives nullopt and becomes a row error.
std::optional<int> readShared(const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v.isEmpty() || v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no"))
        return 0;
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes"))
        return 1;
    return std::nullopt;
}

} // namespace

std::variant<QList<ContactEntry>, QString> parseContactsCsv(const QByteArray& file) {
    // A zero byte is valid UTF-8, so the decoder below would not refuse it.
    if (file.contains('\0'))
        return QStringLiteral("The file is not a text file.");
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(file);
    if (decoder.hasError())
        return QStringLiteral("The file is not UTF-8 text.");
    // A byte order mark left in place would stick to the first header name and keep it from
    // matching.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    const std::optional<QList<Row>> rows = splitRows(text);
    if (!rows)
        return QStringLiteral("The file ends inside a quoted field.");
    if (rows->isEmpty())
        return QStringLiteral("The file is empty.");

    const std::array<QString, 5> names = {QStringLiteral("first_name"), QStringLiteral("last_name"),
                                          QStringLiteral("company_name"), QStringLiteral("phone_number"),
                                          QStringLiteral("shared")};
    std::array<qsizetype, 5> column{};
    const Row& header = rows->first();
    for (std::size_t n = 0; n < names.size(); ++n) {
        // -1 marks an absent column. When a name occurs twice, the last one wins.
        column[n] = -1;
        for (qsizetype i = 0; i < header.size(); ++i)
            if (header[i].trimmed().compare(names[n], Qt::CaseInsensitive) == 0)
                column[n] = i;
    }
    if (column[0] < 0 || column[3] < 0)
        return QStringLiteral("The first row must name the columns first_name, last_name, company_name, "
                              "phone_number and shared.");

    QList<ContactEntry> entries;
    for (qsizetype r = 1; r < rows->size(); ++r) {
        const Row& row = rows->at(r);
        // The header is row 1, so the first entry is reported as row 2. Dropped blank lines are
        // not counted.
        const QString line = QString::number(r + 1);
        // Equal field counts keep every index in column within the row for the lookup below.
        if (row.size() != header.size())
            return QStringLiteral("Row %1 has %2 fields; the first row names %3.")
                .arg(line)
                .arg(row.size())
                .arg(header.size());
        const auto value = [&](std::size_t n) {
            return column[n] < 0 ? QString() : row[column[n]].trimmed();
        };
        ContactEntry entry;
        entry.firstName = value(0);
        entry.lastName = value(1);
        entry.companyName = value(2);
        entry.phoneNumber = value(3);
        const std::optional<int> shared = readShared(value(4));
        if (entry.firstName.isEmpty() || entry.phoneNumber.isEmpty())
            return QStringLiteral("Row %1 lacks a first name or a phone number.").arg(line);
        if (!shared)
            return QStringLiteral("Row %1: shared must be 0 or 1.").arg(line);
        entry.shared = *shared;
        entries.append(entry);
    }
    return entries;
}

QByteArray contactsCsvTemplate() {
    return "first_name,last_name,company_name,phone_number,shared\r\n"
           "Jane,Doe,Example Ltd,+1 555 0100,0\r\n";
}

} // namespace merovox::accountservice
