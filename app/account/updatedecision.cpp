/*
 * Compares dotted version numbers and reads the forced flag of an update, answering none for input
 * it cannot read, so that callers can tell "no" from "unknown".
 */
#include "updatedecision.h"

#include <QStringList>
#include <cmath>

namespace merovox {
namespace {

// Splits "1.02.0" into 1, 2 and 0. An empty text or a doubled dot gives an empty part and so none.
std::optional<QStringList> components(const QString& version) {
    QStringList parts = version.split(QLatin1Char('.'));
    for (QString& part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        // Compared as digit strings, so that no number is too long to read.
        while (part.size() > 1 && part.startsWith(QLatin1Char('0')))
            part.remove(0, 1);
    }
    return parts;
}

// Without leading zeros the longer number is the larger, so 10 beats 9; at equal length the order
// of the digits is the order of the numbers.
int compareNumbers(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

std::optional<bool> isUpdateDue(const QString& minVersion, const QString& ownVersion) {
    const std::optional<QStringList> wanted = components(minVersion);
    const std::optional<QStringList> own = components(ownVersion);
    if (!wanted || !own)
        return std::nullopt;
    const qsizetype length = std::max(wanted->size(), own->size());
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < length; ++i) {
        const int order = compareNumbers(wanted->value(i, zero), own->value(i, zero));
        // The first difference decides: 1.10 against 1.9.5 is newer at the second component.
        if (order != 0)
            return order > 0;
    }
    return false;
}

std::optional<bool> isUpdateForced(const QJsonValue& forceUpdate) {
    if (!forceUpdate.isDouble())
        return std::nullopt;
    const double value = forceUpdate.toDouble();
    // 1.5 gives none, while 1 and -1 both force.
    if (!std::isfinite(value) || std::trunc(value) != value)
        return std::nullopt;
    return value != 0;
}

} // namespace merovox
