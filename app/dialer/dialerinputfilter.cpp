#include "dialerinputfilter.h"

#include <algorithm>

namespace merovox {
namespace {

bool isDialable(QChar character) {
    return (character >= QLatin1Char('0') && character <= QLatin1Char('9')) ||
           character == QLatin1Char('-') || character == QLatin1Char('*') || character == QLatin1Char('#');
}

} // namespace

void DialerInputFilter::setAccepted(const QString& text) {
    if (m_accepted == text)
        return;
    m_accepted = text;
    emit acceptedChanged();
}

QValidator::State DialerInputFilter::validate(QString& input, int& position) const {
    input = filtered(m_accepted, input, &position);
    return Acceptable;
}

QString DialerInputFilter::filtered(const QString& before, const QString& after, int* cursor) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // Bounded by what the prefix left over, so the two never overlap: "11" becoming "111" gives
    // prefix 2, suffix 0 and inserted "1".
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QString inserted = after.mid(prefix, after.size() - prefix - suffix);
    QString kept;
    std::copy_if(inserted.cbegin(), inserted.cend(), std::back_inserter(kept), isDialable);
    // From "12" to "1a#32" with the cursor at 4, "a#3" shrinks to "3" and the cursor moves to 2. A
    // cursor inside the inserted stretch goes to the end of what was kept.
    if (cursor && *cursor >= prefix + inserted.size())
        *cursor -= inserted.size() - kept.size();
    else if (cursor && *cursor > prefix)
        *cursor = int(prefix + kept.size());
    return after.left(prefix) + kept + after.right(suffix);
}

} // namespace merovox
