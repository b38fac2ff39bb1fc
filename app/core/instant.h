#pragma once

#include <QDate>
#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>

namespace merovox {

// A point in time exact to the microsecond. QDateTime stops at milliseconds, which is not enough for the
// call history's date-time values.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

Instant currentInstant();

// The local calendar date that `instant` falls on.
QDate localDate(Instant instant);

// The instant at which `date` begins in local time.
Instant localStartOfDay(QDate date);

// "2024-03-05 14:07:09.120" in local time; three more digits follow when the microseconds are not zero.
QString formatLocalDateTime(Instant instant);

// Reads the text of formatLocalDateTime back (milliseconds and microseconds optional).
std::optional<Instant> parseLocalDateTime(const QString& text);

} // namespace merovox

Q_DECLARE_METATYPE(merovox::Instant)
