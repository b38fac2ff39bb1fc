/*
 * Defines the five Qt logging categories, each with the name by which logging rules select its
 * messages.
 */
#include "logcategories.h"

namespace merovox {

Q_LOGGING_CATEGORY(lcCore, "merovox.app.core")
Q_LOGGING_CATEGORY(lcAccount, "merovox.app.account")
Q_LOGGING_CATEGORY(lcContacts, "merovox.app.contacts")
Q_LOGGING_CATEGORY(lcPhone, "merovox.app.phone")
Q_LOGGING_CATEGORY(lcShell, "merovox.app.shell")

} // namespace merovox
