/*
 * Reduces a dial link to its digits, dropping spaces before everything else.
 */
#include "diallinkdigits.h"

namespace merovox {

QString normalizeDialLink(QStringView link) {
    QString text = link.toString();
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1String("%20"));
    QString digits;
    digits.reserve(text.size());
    for (const QChar character : std::as_const(text)) {
        // The explicit range keeps out digits of other scripts, which QChar::isDigit() would
        // accept.
        if (character >= QLatin1Char('0') && character <= QLatin1Char('9'))
            digits.append(character);
    }
    return digits;
}

} // namespace merovox
