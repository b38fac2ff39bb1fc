/*
 * Names the local day of a time and reuses the last answer while the times stay within that day.
 */
#include "daylabeler.h"

#include <QLocale>

namespace merovox {

DayLabeler::DayLabeler(QDate today)
    : m_today(today)
    , m_yesterday(today.addDays(-1)) {}

const QString& DayLabeler::labelFor(Instant time) {
    // The bounds start out as an empty range (start at max, end at min), so the first call goes on
    // to compute a label.
    if (time >= m_dayStart && time < m_dayEnd)
        return m_label;

    const QDate date = localDate(time);
    m_dayStart = localStartOfDay(date);
    // Asks for the start of the next date instead of adding 24 hours, because a day with a clock
    // change is shorter or longer.
    m_dayEnd = localStartOfDay(date.addDays(1));
    if (date == m_today) {
        m_label = QStringLiteral("Today");
    } else if (date == m_yesterday) {
        m_label = QStringLiteral("yesterday");
    } else {
        static const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
        m_label = usEnglish.toString(date, QStringLiteral("MMM d, yyyy"));
    }
    return m_label;
}

} // namespace merovox
