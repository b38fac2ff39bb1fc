#pragma once

#include "instant.h"

#include <QDate>
#include <QString>

namespace merovox {

// Names the local calendar day of a call-history entry: "Today", "yesterday", or the en-US date such as
// "Dec 5, 2024". Entries are labelled newest first, so the bounds of the last day are kept and a local
// time conversion is needed only when the day changes.
class DayLabeler {
public:
    explicit DayLabeler(QDate today);

    const QString& labelFor(Instant time);

private:
    QDate m_today;
    QDate m_yesterday;
    Instant m_dayStart = Instant::max();
    Instant m_dayEnd = Instant::min();
    QString m_label;
};

} // namespace merovox
