#pragma once

#include <QLoggingCategory>

namespace merovox {

// The program's own messages by feature, each quietened or raised with QT_LOGGING_RULES ("merovox.app.*").
Q_DECLARE_LOGGING_CATEGORY(lcCore)     // merovox.app.core: preferences, secrets and the local store
Q_DECLARE_LOGGING_CATEGORY(lcAccount)  // merovox.app.account: signing in and the account API
Q_DECLARE_LOGGING_CATEGORY(lcContacts) // merovox.app.contacts
Q_DECLARE_LOGGING_CATEGORY(lcPhone)    // merovox.app.phone: registration, server choice, the network, transfers
Q_DECLARE_LOGGING_CATEGORY(lcShell)    // merovox.app.shell: single instance, dial links, notifications

} // namespace merovox
