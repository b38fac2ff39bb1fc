#pragma once

#include <QString>

namespace merovox {

// The search text as the contacts page applies it: without surrounding white space, in lower case. Empty
// means that no search is active.
QString contactSearchQuery(const QString& text);

} // namespace merovox
