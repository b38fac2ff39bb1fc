/*
 * Normalises search text, so that " Ann " and "ann" give one query.
 */
#include "contactsearch.h"

namespace merovox {

QString contactSearchQuery(const QString& text) {
    return text.trimmed().toLower();
}

} // namespace merovox
