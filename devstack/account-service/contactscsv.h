#pragma once

#include "store.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <variant>

namespace merovox::accountservice {

// Reads an uploaded address book: UTF-8 CSV (RFC 4180 quoting, LF or CRLF lines) whose first row names the
// columns first_name, last_name, company_name, phone_number and shared in any order. first_name and
// phone_number are required on every row; shared is 0 or 1 (empty means 0). Returns the entries or the
// reason the file cannot be read.
std::variant<QList<ContactEntry>, QString> parseContactsCsv(const QByteArray& file);

// The template offered for download: the header row and one example row.
QByteArray contactsCsvTemplate();

} // namespace merovox::accountservice
