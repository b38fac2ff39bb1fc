/*
 * Converts between microsecond instants and local dates or text by way of QDateTime, which carries
 * milliseconds; formatting and parsing therefore handle the remaining microseconds beside it.
 */
#include "instant.h"

#include <QDateTime>
#include <QRegularExpression>

namespace merovox {

using std::chrono::duration_cast;
using std::chrono::floor;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

QDateTime toLocalDateTime(Instant instant) {
    // floor rounds towards the past, also before 1970: -1 microsecond becomes -1 ms and leaves a
    // remainder of 999, so the remainder in formatLocalDateTime is not negative.
    const auto millis = floor<milliseconds>(instant);
    return QDateTime::fromMSecsSinceEpoch(millis.time_since_epoch().count(), Qt::LocalTime);
}

Instant fromDateTime(const QDateTime& dateTime) {
    return Instant(duration_cast<microseconds>(milliseconds(dateTime.toMSecsSinceEpoch())));
}

} // namespace

Instant currentInstant() {
    return std::chrono::time_point_cast<microseconds>(std::chrono::system_clock::now());
}

QDate localDate(Instant instant) {
    return toLocalDateTime(instant).date();
}

Instant localStartOfDay(QDate date) {
    return fromDateTime(date.startOfDay(Qt::LocalTime));
}

QString formatLocalDateTime(Instant instant) {
    const auto millis = floor<milliseconds>(instant);
    const auto extraMicros = (instant - millis).count();
    QString text = toLocalDateTime(instant).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // 120 ms and 45 microseconds give ".120045"; the zero padding keeps the digits in their
    // places.
    if (extraMicros != 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<Instant> parseLocalDateTime(const QString& text) {
    // The fraction has three or six digits, so ".12" does not match.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})(?:\.(\d{3})(\d{3})?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks digits, not ranges: month 13 matches it and is rejected here.
    const QDateTime seconds = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!seconds.isValid())
        return std::nullopt;
    // A fraction group that is absent captures an empty text, which toInt() reads as 0.
    return fromDateTime(seconds) + milliseconds(match.captured(2).toInt()) +
           microseconds(match.captured(3).toInt());
}

} // namespace merovox
